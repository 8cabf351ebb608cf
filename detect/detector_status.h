// Status codes of the finger detector's operations.
#pragma once

#include <cstdint>

namespace ridgekit::detect {

inline constexpr int32_t kDetectorOk = 0;
inline constexpr int32_t kCalibratedNoStepRow = 1;  // calibrated; the row step was out of place, a default row is used
inline constexpr int32_t kCalibratedStrongStep =
    2;  // calibrated; a strong row step was seen (also: no state or memory)
inline constexpr int32_t kDetectorNoMemory = 2;
inline constexpr int32_t kDetectorNoControl = 3;
inline constexpr int32_t kRecordMismatch = 17;  // record of another reader, or no output
inline constexpr int32_t kTypeNotSupported = 19;
inline constexpr int32_t kNotCalibrated = 31;
inline constexpr int32_t kLevelTooLow = 32;
inline constexpr int32_t kBrightnessGaveUp = 33;  // also: a loaded record's width is out of range
inline constexpr int32_t kRetryBrightness = 34;
inline constexpr int32_t kCalibrationFailed = 63;

}  // namespace ridgekit::detect
