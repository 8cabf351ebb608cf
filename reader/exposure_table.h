// The exposure table (brightness level 0..100 to sensor exposure), the gain ramp
// and the response curve of the sensor settings.
#pragma once

#include <array>
#include <cstdint>

namespace ridgekit::reader {

inline constexpr int32_t kLevelCount = 101;  // brightness levels 0..100
using ExposureTable = std::array<uint32_t, kLevelCount>;

// The exposure start value written before the frame time is measured, by device type and sensor kind.
uint32_t StartExposure(int32_t deviceType, int32_t sensorKind);

// The table for a frame read time t (ms) and the base exposure d of the calibration.
// Only the family's pair (device type 10, sensor kind 6) has parameters; any other
// pair gives an all-zero table.
ExposureTable BuildExposureTable(int32_t deviceType, int32_t sensorKind, uint32_t frameTimeMs, uint32_t baseExposure);

// The exposure the table is built around, for frame time t and base exposure d.
int32_t ReferenceExposure(uint32_t frameTimeMs, uint32_t baseExposure);

inline constexpr std::size_t kGainRampSize = 80;
std::array<uint8_t, kGainRampSize> BuildGainRamp(int32_t gainLow, int32_t gainHigh);

// 26 points; point p answers the input value 5p. Points 5..25 are the 21 stored
// values; points 0..4 are extrapolated from the first two of them.
inline constexpr std::size_t kResponseCurvePoints = 26;
inline constexpr std::size_t kResponseCurveStored = 21;
std::array<uint16_t, kResponseCurvePoints> BuildResponseCurve(const std::array<uint16_t, kResponseCurveStored>& stored);

}  // namespace ridgekit::reader
