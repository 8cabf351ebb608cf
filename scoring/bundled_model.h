// Where the library finds its bundled default model file.
//
// A host may name its own file; otherwise the installed copy is used when
// present, else the copy in the source tree the library was built from.
#pragma once

#include <string>

namespace ridgekit::scoring {

// The file the library uses as its default model.
std::string bundledModelPath();
// Names the default model file; an empty name returns to the built-in search.
void setBundledModelPath(const std::string& path);

// The two built-in places, for messages and tests.
std::string installedModelPath();
std::string sourceTreeModelPath();

// Called with the file of the running program or shared library: when that
// file lies in an installed tree (in its library or program folder, outside
// the build tree), the models are taken from that tree's data folder, found
// relative to it, so a prefix moved or chosen at install time still finds
// them; a missing file there is then reported under that path, never
// replaced by a copy elsewhere. Any other place (or "") means no installed
// tree: the built-in search.
void useInstalledTreeOf(const std::string& moduleFile);
// The installed tree's model folder in use ("" when none was found).
std::string installedTreeModelFolder();

// Another bundled model file, `fileName` (such as the simulated reader's
// model), searched like the default: installed beside it, else in the source
// tree's models folder. A host's own default path does not move it.
std::string bundledModelPath(const std::string& fileName);

}  // namespace ridgekit::scoring
