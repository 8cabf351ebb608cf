// Fixed numbers of the finger detector: window sizes, the floating-point
// constants of its measures, and the default brightness level per device.
#pragma once

#include <cstdint>

namespace ridgekit::detect {

// The calibration window: 200 x 100 pixels of the frame.
inline constexpr int32_t kWindowWidth = 200;
inline constexpr int32_t kWindowHeight = 100;
inline constexpr int32_t kWindowBytes = kWindowWidth * kWindowHeight;  // 20000

// Rounding: added before truncation, and the weight that puts the centre halfway across the span.
inline constexpr double kC0 = 0.5;
// A mean grey 0..255 becomes a level 0..100 as x C1 / C2; C1 also turns the threshold table's percentages into shares.
inline constexpr double kC1 = 100.0;
inline constexpr double kC2 = 255.0;
// Width to brightness level (devices without their own rule): a width at the upper limit (140)
// maps to the default level 70, and the level grows in proportion past it.
inline constexpr double kC3 = 70.0;
inline constexpr double kC4 = 140.0;

// The brightness level a calibration starts from, by device type and sensor kind.
int32_t DefaultBrightness(int32_t deviceType, int32_t sensorKind);

}  // namespace ridgekit::detect
