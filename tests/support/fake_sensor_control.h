// A SensorControl that serves frames made by the test instead of a reader,
// and records what the finger detector asked of it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "detect/finger_detector.h"
#include "detect/sensor_control.h"

namespace ridgekit::testsupport {

class FakeSensorControl : public detect::SensorControl {
 public:
  // Makes the frame grabbed at the current brightness level (frameWidth x frameHeight bytes).
  using FrameMaker = std::function<std::vector<uint8_t>(int32_t level)>;

  FakeSensorControl(int32_t width, int32_t height, FrameMaker maker)
      : width_(width), height_(height), maker_(std::move(maker)) {}

  void attach(detect::FingerDetector* detector) { detector_ = detector; }
  void setFrameMaker(FrameMaker maker) { maker_ = std::move(maker); }
  // Grabs fail with this status from the nth grab on (1 = the next one); 0 turns it off.
  void failGrabs(int32_t status, int32_t fromGrab = 1) {
    failStatus_ = status;
    failFrom_ = grabs + fromGrab;
  }

  int32_t ApplyLevel(int32_t level, bool /*store*/) override {
    appliedLevels.push_back(level);
    level_ = level;
    return 0;
  }
  int32_t SetExposure(uint32_t /*value*/) override { return 0; }
  int32_t SetSensorActive(bool on) override {
    sensorOn = on;
    return 0;
  }
  int32_t GrabFrame(uint8_t* buffer, bool /*process*/, bool /*fresh*/, int32_t* width, int32_t* height,
                    int32_t* processed) override {
    ++grabs;
    if (!inAccess) ++grabsOutsideAccess;
    if (failStatus_ != 0 && grabs >= failFrom_) return failStatus_;
    const std::vector<uint8_t> frame = maker_(level_);
    std::memcpy(buffer, frame.data(),
                std::min(frame.size(), static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_)));
    if (width != nullptr) *width = width_;
    if (height != nullptr) *height = height_;
    if (processed != nullptr) *processed = 1;
    return 0;
  }
  int32_t BeginAccess() override {
    inAccess = true;
    return 0;
  }
  int32_t EndAccess() override {
    inAccess = false;
    return 0;
  }
  int32_t FingerMode() override { return 1; }
  int32_t ReadFingerState(int32_t* present) override {
    *present = 1;
    return 0;
  }
  int32_t SwitchOption6Mode(bool /*on*/) override { return 0; }
  int32_t Option6() override { return 0; }
  int32_t DetectorQuery(void* /*out*/) override { return 0; }
  // As the device does: the detector's record, then the device's frame time and exposure table.
  int32_t FillDetectorRecord(uint8_t* record) override {
    if (record == nullptr) return 3;
    if (detector_ == nullptr) return 2;
    if (detector_->SaveDetectorRecord(record) != 0) return 3;
    const uint32_t frameTime = 40;
    std::memcpy(record + 0x51, &frameTime, 4);
    for (int32_t i = 0; i <= 100; ++i) {
      const int32_t exposure = 100 + 10 * i;
      std::memcpy(record + 0x55 + 4 * i, &exposure, 4);
    }
    return 0;
  }
  int32_t CommitSettings() override { return 0; }

  std::vector<int32_t> appliedLevels;
  int32_t grabs = 0;
  int32_t grabsOutsideAccess = 0;
  bool inAccess = false;
  bool sensorOn = false;

 private:
  int32_t width_;
  int32_t height_;
  FrameMaker maker_;
  detect::FingerDetector* detector_ = nullptr;
  int32_t level_ = 0;
  int32_t failStatus_ = 0;
  int32_t failFrom_ = 0;
};

}  // namespace ridgekit::testsupport
