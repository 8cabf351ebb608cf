// Image files chosen by extension (".bmp" or ".png", any letter case), for
// the C++ side of the library, the tools and the tests. The C interface is in
// ridgekit/imagefile.h.
#pragma once

#include <string>

#include "imagefile/grey_image.h"

namespace ridgekit::imagefile {

enum class ImageFormat { kUnknown, kBmp, kPng };

// The format named by the extension of the file name's last path component:
// the text from its last "." on, where a "." in first position does not
// start an extension (".bmp" alone is a hidden file without one).
ImageFormat imageFormatOf(const std::string& path);

// Reads an image file into `out`. Returns false with the error left pending
// in the error registry (`out` is then unchanged); also false, without doing
// anything, while an error is already pending.
bool loadGreyImage(const std::string& path, GreyImage& out);

// Writes `image` to an image file (complete or not at all). Returns false
// with the error left pending in the error registry; also false, without
// doing anything, while an error is already pending.
bool saveGreyImage(const std::string& path, const GreyImage& image);

}  // namespace ridgekit::imagefile
