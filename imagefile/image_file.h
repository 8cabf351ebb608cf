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

// How a palette image's pixels are taken: as the index bytes the file holds
// (what the readers and the C interface hand out), or as the grey levels a
// grey palette gives them (what scoring and feature extraction must see: two
// files showing the same picture through different palettes then give the
// same features). A colour palette leaves the index bytes either way.
enum class PaletteUse { kIndices, kGreyLevels };

// Reads an image file into `out`. Returns false with the error left pending
// in the error registry (`out` is then unchanged); also false, without doing
// anything, while an error is already pending.
bool loadGreyImage(const std::string& path, GreyImage& out, PaletteUse use = PaletteUse::kIndices);

// Reads only the file's header: its rows and columns, after the same checks
// as loadGreyImage makes before the pixels (nothing is decoded, so a huge
// image costs nothing). False with the error pending, as loadGreyImage.
bool readImageSize(const std::string& path, int32_t& rows, int32_t& columns);

// Writes `image` to an image file (complete or not at all). Returns false
// with the error left pending in the error registry; also false, without
// doing anything, while an error is already pending.
bool saveGreyImage(const std::string& path, const GreyImage& image);

}  // namespace ridgekit::imagefile
