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

}  // namespace ridgekit::scoring
