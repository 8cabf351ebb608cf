// Rates how clearly a small grey patch shows an oriented ridge pattern.
//
// Lives beside the finger detector, its only user, because the detector may not
// include the rest of the reader folder.
#pragma once

#include <cstdint>

namespace ridgekit::detect {

inline constexpr int32_t kStripWidth = 130;
inline constexpr int32_t kStripHeight = 75;
inline constexpr int32_t kStripBytes = kStripWidth * kStripHeight;  // 9750

// Score 0..99 of a 130 x 75 patch (row-major, 9750 bytes); higher means clearer,
// better oriented ridges. Pure: keeps no state, leaves the patch untouched.
int32_t StripQuality(const uint8_t* patch);

}  // namespace ridgekit::detect
