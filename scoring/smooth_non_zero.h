// 3 x 3 smoothing of the non-zero pixels, used after both filters.
#pragma once

#include <cstdint>

namespace ridgekit::scoring {

// Smooths every interior non-zero pixel in place from the unsmoothed values;
// 0 pixels and the border rows and columns keep their values. Raises code 3
// when its two-row buffer cannot be allocated.
void smoothNonZero(uint8_t* image, int32_t rows, int32_t cols);

}  // namespace ridgekit::scoring
