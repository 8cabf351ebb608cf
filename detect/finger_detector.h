// The finger detector of a reader device: calibrated at open from live frames
// or from its detector file, then judging frames for the capture pipeline and
// proposing brightness levels. Reaches the device only through SensorControl.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "detect/detector_state.h"
#include "detect/sensor_control.h"

namespace ridgekit::detect {

class FingerDetector {
 public:
  // Allocates the state and its windows; on memory shortage the detector has no state and every
  // operation reports it.
  FingerDetector();
  ~FingerDetector();
  FingerDetector(const FingerDetector&) = delete;
  FingerDetector& operator=(const FingerDetector&) = delete;

  // Prepares the detector at every open: calibrated from the detector file named after `name`
  // (the reader's identifier) or from frames, or left uncalibrated for levels below 2.
  int32_t InitialiseDetector(SensorControl* control, int32_t deviceType, int32_t sensorKind, int32_t frameWidth,
                             int32_t frameHeight, int32_t level, const std::string& name);
  int32_t SetDetectorLevel(int32_t level);
  // Fills the 70375-byte record from the state.
  int32_t SaveDetectorRecord(uint8_t* record) const;

  // Grabs a frame at the calibrated brightness and judges it: kDetectorOk when the finger
  // area passes, kFrameRejected when it fails or no check could run. Outputs may be null;
  // they receive 0 when no evaluation ran.
  int32_t DetectorCheck(int32_t frameCount, int32_t restoreLevel, int32_t* coverage, int32_t* quality,
                        int32_t* levelMeasure);
  // Judges one frame of the calibrated size: kDetectorOk or kFrameRejected.
  int32_t EvaluateFrame(const uint8_t* frame, int32_t* coverage, int32_t* quality, int32_t* levelMeasure);

  // Brightness measure 0..100 of the sensor's light in a grabbed frame's strip area (MeanLevel over
  // rows stepRow + 50 .., columns width / 4 .., of the frame turned back to the sensor's polarity),
  // or -1 without state or when the frame is too small for the area.
  int32_t RateFrame(const uint8_t* frame, int32_t width, int32_t height) const;
  // The next level for this detector's device type and sensor kind (-1: keep the level).
  int32_t NextExposureLevel(int32_t measured, int32_t previous, int32_t current, bool fresh) const;

  // Calibration from one frame (null: only the parameters are recorded) at brightness level `level`.
  int32_t Calibrate(int32_t deviceType, int32_t sensorKind, int32_t frameWidth, int32_t frameHeight, int32_t level,
                    int32_t brightness, const uint8_t* frame);
  int32_t CalibrateFromFrames(int32_t deviceType, int32_t sensorKind, int32_t frameWidth, int32_t frameHeight,
                              int32_t level);
  int32_t ReadDetectorFile(int32_t deviceType, int32_t sensorKind, int32_t frameWidth, int32_t frameHeight,
                           int32_t level);
  int32_t LoadDetectorRecord(int32_t sensorKind, int32_t frameWidth, int32_t frameHeight, int32_t level,
                             const uint8_t* record);

  // Path of the detector file chosen by the last InitialiseDetector (empty when none).
  const std::string& DetectorFilePath() const { return filePath_; }
  // The state, null when memory ran out at creation.
  DetectorState* State() { return state_.get(); }
  const DetectorState* State() const { return state_.get(); }
  bool Calibrated() const { return state_ != nullptr && state_->calibrated; }
  // The calibrated (or default) brightness level, -1 without state: the capture pipeline's level.
  int32_t Brightness() const { return state_ ? state_->brightness : -1; }
  int32_t DeviceType() const { return deviceType_; }
  int32_t SensorKind() const { return sensorKind_; }

 private:
  // ApplyLevel, sensor on, begin access, grab with processing, end access.
  int32_t grabAtLevel(std::vector<uint8_t>& buffer, int32_t level);
  // Step 10 of a calibration: checks where the strongest row step lies.
  int32_t judgeStepRow();

  SensorControl* control_ = nullptr;
  std::unique_ptr<DetectorState> state_;
  int32_t deviceType_ = 0;
  int32_t sensorKind_ = 0;
  std::vector<uint8_t> checkBuffer_;
  std::vector<uint8_t> calibrationBuffer_;
  std::string filePath_;
};

}  // namespace ridgekit::detect
