// Reading an image that is about to be scored with the loaded model.
#pragma once

#include <cstdint>
#include <string>

#include "imagefile/grey_image.h"

namespace ridgekit::tools {

// Reads the image at `path`, taken at `dpi`, for scoring with the loaded
// model: its header first, refused (error pending) when its size cannot be
// scored, so nothing is decoded in vain; then its pixels as the picture they
// show (a grey palette applied). False with the error pending.
bool loadImageToScore(const std::string& path, int32_t dpi, imagefile::GreyImage& image);

}  // namespace ridgekit::tools
