// The oriented ridge filter: a 35-tap line filter turned to each block's
// orientation class, squashed and quantised to 16 levels, then smoothed.
#pragma once

#include <array>
#include <cstdint>

namespace ridgekit::scoring {

inline constexpr int kLineTaps = 35;

struct TapOffset {
  int32_t dy;
  int32_t dx;
};

// Orientation class 1..8 of an angle 1..180 (class 1: ridges along the rows).
int32_t orientationClass(int32_t angle);

// Tap positions of class 1..8 (taps 0..22 across the ridges, tap 11 on the
// pixel; 23..34 along the ridges).
const std::array<TapOffset, kLineTaps>& lineTapOffsets(int32_t orientationClass);

// Filters the image in place (upper nibble in, 16-level output), over the
// blocks of `omap`; pixels that are 0 or in background blocks end as 0.
// May raise code 3.
void orientedFilter(uint8_t* image, const uint8_t* omap, int32_t rows, int32_t cols, int32_t blockCols);

}  // namespace ridgekit::scoring
