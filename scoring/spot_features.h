// Bright spots (pores) on the dark skeleton: gaps between them, the grey
// variance around them, and their density.
#pragma once

#include <cstdint>

namespace ridgekit::scoring {

inline constexpr int kSpotEntries = 20;

// 20 entries: 9-bin gap histogram, 10-bin variance histogram (both per
// 1000 spots), spots per 40000 skeleton pixels.
void spotStatistics(const uint8_t* input, uint8_t* work, int32_t rows, int32_t cols, int32_t* out);

// True when (y, x) is brighter than its inner ring and the inner ring is
// brighter than the outer ring (rings over dark-class pixels only).
bool isSpot(const uint8_t* input, const uint8_t* work, int32_t rows, int32_t cols, int32_t y, int32_t x);
// Rounded grey variance over the dark-class points of both rings.
int64_t spotVariance(const uint8_t* input, const uint8_t* work, int32_t rows, int32_t cols, int32_t y, int32_t x);

}  // namespace ridgekit::scoring
