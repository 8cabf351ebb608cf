// Calibrating the finger detector from live frames.
#include <algorithm>

#include "base/log.h"
#include "detect/calibration_steps.h"
#include "detect/detector_constants.h"
#include "detect/detector_status.h"
#include "detect/finger_detector.h"

namespace ridgekit::detect {
namespace {

// BrightnessAdvice gives up after three retries, so four grabs end every calibration; the
// limit only guards the loop.
constexpr int32_t kMaxCalibrationGrabs = 8;

// Filled by calibrationParameters and copied into the state by Calibrate. invert makes
// FindFingerSpan store the window inverted in reference.
struct CalibrationParameters {
  bool invert;
  int32_t thresholdBase;  // 0: keep the reset value
  int32_t darkThreshold;  // 0: keep the reset value
};

// The parameters of the device types the detector can calibrate; false for the others.
bool calibrationParameters(int32_t deviceType, int32_t sensorKind, CalibrationParameters& p) {
  // Types 4 and 20 always invert, and 5 and 21 only with sensor kind 4. Kind 4 also sets
  // thresholdBase 25 and a dark threshold of 200, or 170 on type 21; other kinds keep both reset
  // values.
  const bool kind4 = sensorKind == 4;
  switch (deviceType) {
    case 4:
    case 20:
      p = kind4 ? CalibrationParameters{true, 25, 200} : CalibrationParameters{true, 0, 0};
      return true;
    case 5:
      p = kind4 ? CalibrationParameters{true, 25, 200} : CalibrationParameters{false, 0, 0};
      return true;
    case 21:
      p = kind4 ? CalibrationParameters{true, 25, 170} : CalibrationParameters{false, 0, 0};
      return true;
    default:
      return false;
  }
}

}  // namespace

// The level is applied and the sensor switched on before access is taken, so the fresh grab shows
// that level. Without access no grab happens and the access status is returned.
int32_t FingerDetector::grabAtLevel(std::vector<uint8_t>& buffer, int32_t level) {
  control_->ApplyLevel(level, false);
  control_->SetSensorActive(true);
  const SensorAccess access(*control_);
  if (!access.held()) return access.status();
  // Fresh: the frame must show the level just applied.
  return control_->GrabFrame(buffer.data(), true, true, nullptr, nullptr, nullptr);
}

int32_t FingerDetector::Calibrate(int32_t deviceType, int32_t sensorKind, int32_t frameWidth, int32_t frameHeight,
                                  int32_t level, int32_t brightness, const uint8_t* frame) {
  if (!state_) return kDetectorNoMemory;
  DetectorState& s = *state_;
  ResetDetector(s);
  s.frameWidth = frameWidth;
  s.frameHeight = frameHeight;
  s.deviceType = deviceType;
  s.sensorKind = sensorKind;
  s.level = level;
  s.brightness = brightness;
  if (level < 2) return kLevelTooLow;

  // ResetDetector keeps brightnessTries. A call at the default level restarts the count at 1, each
  // later call at an advised level adds one, and BrightnessAdvice gives up once the count passes
  // 3.
  if (brightness == DefaultBrightness(deviceType, sensorKind)) {
    s.brightnessTries = 1;
  } else {
    s.brightnessTries += 1;
  }

  CalibrationParameters p{};
  if (!calibrationParameters(deviceType, sensorKind, p)) return kTypeNotSupported;
  s.invert = p.invert;
  if (p.thresholdBase != 0) s.thresholdBase = p.thresholdBase;
  if (p.darkThreshold != 0) s.darkThreshold = p.darkThreshold;

  // Frames too small for the window and the strip cannot be judged.
  if (frame == nullptr || !FrameFitsWindows(frameWidth, frameHeight, s.rowOffset)) return kCalibrationFailed;

  const int32_t span = FindFingerSpan(s, frame);
  // The dark threshold's distance from 255 is taken off the span. With 200, (255 - 200) / 5 = 11,
  // so a span of 150 gives 139. A span of 0 gives -11, which BrightnessAdvice treats as too
  // narrow.
  s.fingerWidth = span - (255 - s.darkThreshold) / 5;

  const int32_t advice = BrightnessAdvice(deviceType, sensorKind, s.fingerWidth, brightness, s.brightnessTries);
  // The advice stays in brightness so that CalibrateFromFrames grabs at it next; only success puts
  // back the level actually used.
  s.brightness = advice;
  if (advice == -1) return kBrightnessGaveUp;
  if (advice != 0) return kRetryBrightness;

  s.brightness = brightness;
  BuildMask(s, s.fingerWidth, s.windowCentre, s.windowRow, level);
  s.qualityThreshold = LevelThreshold(s, s.fingerWidth, level);
  s.calibrated = true;
  s.lastStep = MaxRowStep(frameWidth, frameHeight, frame, &s.stepRow);
  return judgeStepRow();
}

// With rowOffset 50 and a 1000-row frame, a step row in 100..500 is kept. Anywhere else it becomes
// row 150 and the result is kCalibratedNoStepRow, whatever the step's size.
int32_t FingerDetector::judgeStepRow() {
  DetectorState& s = *state_;
  if (s.stepRow >= s.rowOffset + 50 && s.stepRow <= s.frameHeight / 2)
    return s.lastStep >= s.stepLimit ? kCalibratedStrongStep : kDetectorOk;
  s.stepRow = s.rowOffset + 100;
  return kCalibratedNoStepRow;
}

int32_t FingerDetector::CalibrateFromFrames(int32_t deviceType, int32_t sensorKind, int32_t frameWidth,
                                            int32_t frameHeight, int32_t level) {
  if (!state_) return kDetectorNoMemory;
  if (control_ == nullptr) return kDetectorNoControl;
  // The buffer is never resized here; it must already hold exactly one frame of the given size.
  if (calibrationBuffer_.size() != static_cast<std::size_t>(frameWidth) * static_cast<std::size_t>(frameHeight))
    return kDetectorNoMemory;
  int32_t g = DefaultBrightness(deviceType_, sensorKind);
  bool calibrationRan = false;
  int32_t r = kDetectorOk;
  int32_t grabStatus = 0;
  for (int32_t grabs = 0; grabs < kMaxCalibrationGrabs; ++grabs) {
    grabStatus = grabAtLevel(calibrationBuffer_, g);
    if (grabStatus != 0) {
      RIDGEKIT_LOG(Detect, Warn, "detector calibration: the grab at level %d failed (status %d)", static_cast<int>(g),
                   static_cast<int>(grabStatus));
      break;
    }
    r = Calibrate(deviceType, sensorKind, frameWidth, frameHeight, level, g, calibrationBuffer_.data());
    RIDGEKIT_LOG(Detect, Debug, "detector calibration at level %d: status %d, finger width %d", static_cast<int>(g),
                 static_cast<int>(r), static_cast<int>(state_->fingerWidth));
    calibrationRan = true;
    // Only a retry loops again, at the level Calibrate left in state_->brightness.
    if (r != kRetryBrightness) break;
    g = state_->brightness;
  }
  // A failed first grab returns its own status. Any calibrated result returns 0, because the loop
  // breaks there only after a good grab. Everything else, a later failed grab included, is
  // kCalibrationFailed.
  if (!calibrationRan || r == kDetectorOk || r == kCalibratedNoStepRow || r == kCalibratedStrongStep) return grabStatus;
  return kCalibrationFailed;
}

}  // namespace ridgekit::detect
