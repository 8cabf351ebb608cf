// Status codes of the finger detector's operations.
#pragma once

#include <cstdint>

namespace ridgekit::detect {

inline constexpr int32_t kDetectorOk = 0;
// Calibrated; the row step was out of place, a default row is used.
inline constexpr int32_t kCalibratedNoStepRow = 1;
// Calibrated; a strong row step was seen. The same number also reports a missing state
// or memory, and a detector file that could not be read.
inline constexpr int32_t kCalibratedStrongStep = 2;
inline constexpr int32_t kDetectorNoMemory = 2;
inline constexpr int32_t kDetectorFileUnreadable = 2;
inline constexpr int32_t kDetectorNoControl = 3;
// A record of another reader or of the wrong length (a detector file that is no record
// of ours), or no output for a record.
inline constexpr int32_t kRecordMismatch = 17;
inline constexpr int32_t kTypeNotSupported = 19;
inline constexpr int32_t kNotCalibrated = 31;
inline constexpr int32_t kLevelTooLow = 32;
inline constexpr int32_t kBrightnessGaveUp = 33;  // also: a loaded record's width is out of range
inline constexpr int32_t kRetryBrightness = 34;
inline constexpr int32_t kCalibrationFailed = 63;
// A judged frame's finger area failed the check; the capture reports it as the reader's
// ReaderStatusFingerAreaRejected, hence the same number.
inline constexpr int32_t kFrameRejected = 62;

}  // namespace ridgekit::detect
