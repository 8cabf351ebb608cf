// The shading image: the calibration's 100 x 150 shading grid spread over the
// 300 x 400 output image, and the compensation that lifts the darker (vignetted)
// parts of a frame back to the level of the brightest.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "reader/calibration_record.h"

namespace ridgekit::reader {

// Shading value at which a pixel needs no lift.
inline constexpr int32_t kShadingNeutral = 240;

// Gain per grey level of the shading compensation. The lift it gives is
// gain (240 - shading) / 255, and the grid stores 240 - 255 (1 - t) / t for an
// optical transmission t: with gain = level, the lift level (1 - t) / t turns
// level = t x true level back into the true level (a multiplicative correction).
extern const std::array<uint16_t, 256> kCompensationTable;

// 300 x 400 bytes, row order.
std::vector<uint8_t> BuildShadingImage(const DecodedCalibration& calibration);

// Shading compensation of a 300 x 400 image in place; rowThreshold 0 turns the row term off.
void compensateShading(uint8_t* image, const uint8_t* shading, uint16_t rowThreshold);
// The same followed by the inversion (255 minus the value), in one pass.
void compensateShadingAndInvert(uint8_t* image, const uint8_t* shading, uint16_t rowThreshold);

}  // namespace ridgekit::reader
