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

// Another bundled model file, `fileName` (such as the simulated reader's
// model), searched like the default: installed beside it, else in the source
// tree's models folder. A host's own default path does not move it.
std::string bundledModelPath(const std::string& fileName);

}  // namespace ridgekit::scoring
