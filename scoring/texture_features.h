// Rotation-invariant texture codes of the foreground: local binary patterns
// and signs of local phase filters.
#pragma once

#include <cstdint>

namespace ridgekit::scoring {

inline constexpr int kLbpClassCount = 36;
inline constexpr int kPhaseClassCount = 70;

// 36 entries: binary patterns at `radius` (1 or 2) folded by one-bit rotations.
void lbpHistogram(const uint8_t* input, const uint8_t* work, int32_t rows, int32_t cols, int32_t radius, int32_t* out);

// 70 entries: filter-sign codes of four directions folded by two-bit rotations.
void phaseHistogram(const uint8_t* input, const uint8_t* work, int32_t rows, int32_t cols, int32_t* out);

// The 8-bit phase code of the pixel (y, x), 2 <= y < rows - 2, 2 <= x < cols - 2.
uint32_t phaseCode(const uint8_t* input, int32_t cols, int32_t y, int32_t x);

}  // namespace ridgekit::scoring
