// Following the curves of one skeleton from end to end.
#pragma once

#include <cstdint>

namespace ridgekit::scoring {

// Gives every pixel carrying `bit` the scratch mark (and clears it on all
// others); returns the number of marked pixels.
int64_t markCurves(uint8_t* work, int32_t rows, int32_t cols, uint8_t bit);

// Walks every marked curve that has an end (or is a single pixel), starting
// at its end found first in raster order over rows 1..rows-2 and columns
// 1..cols-2; visits pixels one by one, clearing the mark of each. Closed
// loops are never walked. Clears every mark at the end.
template <typename Visit>
void walkCurves(uint8_t* work, int32_t rows, int32_t cols, Visit&& visit);

void clearMarks(uint8_t* work, int32_t rows, int32_t cols);

}  // namespace ridgekit::scoring

#include "scoring/curve_walk_inl.h"
