// The capture loop's two cheap frame measures: a sparse sharpness count and the
// mean grey of a rectangle.
#pragma once

#include <cstdint>

namespace ridgekit::reader {

// 0..100: how many sparse pixel pairs (two rows or two columns apart) differ by more than 9,
// scaled so that 2000 pairs give 0 and 5000 give 100.
int32_t Sharpness(int32_t width, int32_t height, const uint8_t* image);

// Mean of the pixels of the inclusive rectangle, truncated; the rectangle must lie in the image.
int32_t MeanGrey(int32_t width, const uint8_t* image, int32_t left, int32_t top, int32_t right, int32_t bottom);

}  // namespace ridgekit::reader
