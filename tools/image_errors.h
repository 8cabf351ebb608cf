// One-line failure texts for commands that read or write image files.
#pragma once

#include <string>
#include <vector>

#include "imagefile/grey_image.h"

namespace ridgekit::tools {

// "<command>: <path>: <pending error text>", leaving out the path when the
// error text already names it. Takes (clears) the pending error.
std::string imageFileFailure(const std::string& command, const std::string& path);

// Checks before any work that an image can be written to `path`: a .bmp or
// .png name whose folder takes a new file and, when it exists, a file the
// user may write. False with a one-line reason (naming the path) in `error`.
bool checkImageOutput(const std::string& path, std::string& error);

struct ImageOutput {
  std::string path;
  imagefile::GreyImage image;
};

// Writes several images all or none: each to a temporary file beside its
// target first, and only when every one was written are they renamed into
// place. On failure nothing of this call is left and `error` says why.
bool saveImagesTogether(const std::vector<ImageOutput>& outputs, const std::string& command, std::string& error);

}  // namespace ridgekit::tools
