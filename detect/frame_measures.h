// Measures of a frame's finger area, and the next brightness level proposed
// from a measured level.
#pragma once

#include <cstdint>

namespace ridgekit::detect {

// Mean grey (bit-inverted with `invert`) scaled to 0..100. With `useStrip` the area is rows
// stepRow + 50 .. + 74 and columns stride / 4 .. + 129 of a frame whose rows are `stride` bytes;
// otherwise rows 0..74 and columns 0..stride - 1 of the buffer.
int32_t MeanLevel(int32_t stride, const uint8_t* frame, bool invert, bool useStrip, int32_t stepRow);

// 0..100: how many sampled neighbour pairs of the 130 x 75 strip differ by more than 20 grey levels.
int32_t EdgeScore(const uint8_t* strip);

// Level 0..100 for the next grab from measured level m (0..100), the previous level a and the
// current level b, or -1 to keep the level. Pairs of device type and sensor kind without an
// exposure table always keep the level.
int32_t NextExposureLevel(int32_t deviceType, int32_t sensorKind, int32_t m, int32_t a, int32_t b, bool fresh);

}  // namespace ridgekit::detect
