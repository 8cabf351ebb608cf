// Fitting an image to the sizes a model accepts: a side above the model's
// maximum is cropped to a window over the finger (the band of rows or
// columns with the most ridge contrast), a side below its minimum is padded
// on both sides with the image's background level.
#pragma once

#include <cstdint>
#include <vector>

#include "model/size_limits.h"

namespace ridgekit::scoring {

// The grey level of the image's background: the median of the mean levels
// of the flattest quarter of its 16 x 16 blocks (the whole image when it
// holds no full block).
uint8_t backgroundLevel(const uint8_t* pixels, int32_t rows, int32_t cols);

// The first index of the window of `length` entries (length <= size of
// `weights`) with the largest sum; among equal sums the one nearest the
// centre (the lower on a tie).
int32_t heaviestWindow(const std::vector<int64_t>& weights, int32_t length);

// Crops and pads rows x cols pixels into `out` so that both sides lie
// within `limits` (which must not be empty). Sizes already inside are copied.
void fitImageToLimits(const uint8_t* pixels, int32_t rows, int32_t cols, const model::SizeLimits& limits,
                      std::vector<uint8_t>& out, int32_t& outRows, int32_t& outCols);

}  // namespace ridgekit::scoring
