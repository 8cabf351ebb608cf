// One-line failure texts for commands that read or write image files.
#pragma once

#include <string>

namespace ridgekit::tools {

// "<command>: <path>: <pending error text>", leaving out the path when the
// error text already names it. Takes (clears) the pending error.
std::string imageFileFailure(const std::string& command, const std::string& path);

}  // namespace ridgekit::tools
