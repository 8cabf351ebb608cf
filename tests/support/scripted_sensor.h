// A SensorControl for the capture pipeline's tests: serves a fixed 300 x 400 frame,
// follows a finger script, fails grabs on demand, and moves a simulated clock on
// every grab and finger read so that time limits pass without sleeping.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "detect/sensor_control.h"
#include "platform/clock.h"

namespace ridgekit::testsupport {

class ScriptedSensor : public detect::SensorControl {
 public:
  static constexpr int32_t kWidth = 300;
  static constexpr int32_t kHeight = 400;

  explicit ScriptedSensor(platform::SimulatedClock& clock) : clock_(clock) {}

  int32_t ApplyLevel(int32_t level, bool) override {
    levels.push_back(level);
    level_ = level;
    if (onLevel) frame = onLevel(level);
    return 0;
  }
  int32_t SetExposure(uint32_t value) override {
    exposures.push_back(value);
    return 0;
  }
  int32_t SetSensorActive(bool on) override {
    sensorOn = on;
    return 0;
  }
  int32_t GrabFrame(uint8_t* buffer, bool, bool fresh, int32_t* width, int32_t* height, int32_t* processed) override {
    clock_.advance(frameMs);
    ++grabs;
    freshGrabs += fresh ? 1 : 0;
    if (buffer == nullptr) return 3;
    if (grabStatus != 0 && grabs >= failFromGrab) return grabStatus;
    std::memcpy(buffer, frame.data(), frame.size());
    if (width != nullptr) *width = kWidth;
    if (height != nullptr) *height = kHeight;
    if (processed != nullptr) *processed = 1;
    if (afterGrab) afterGrab(grabs);
    return 0;
  }
  int32_t BeginAccess() override {
    if (beginStatus == 0) ++begins;  // a refused claim needs no end
    return beginStatus;
  }
  int32_t EndAccess() override {
    ++ends;
    return 0;
  }
  int32_t FingerMode() override { return 1; }
  int32_t ReadFingerState(int32_t* present) override {
    clock_.advance(1);
    ++reads;
    *present = finger ? 1 : 0;
    return readStatus;
  }
  int32_t SwitchOption6Mode(bool) override { return 0; }
  int32_t Option6() override { return option6; }
  int32_t DetectorQuery(void*) override { return 0; }
  int32_t FillDetectorRecord(uint8_t*) override { return 2; }
  int32_t CommitSettings() override { return 0; }

  std::vector<uint8_t> frame = std::vector<uint8_t>(static_cast<std::size_t>(kWidth * kHeight), 128);
  bool finger = true;
  int32_t option6 = 0;  // set: the detector stays out of captures
  bool sensorOn = false;
  int32_t readStatus = 0;
  int32_t beginStatus = 0;
  int32_t grabStatus = 0;
  int32_t failFromGrab = 1;
  uint32_t frameMs = 50;
  int32_t grabs = 0, freshGrabs = 0, reads = 0, begins = 0, ends = 0;
  std::vector<int32_t> levels;
  std::vector<uint32_t> exposures;
  std::function<std::vector<uint8_t>(int32_t level)> onLevel;
  std::function<void(int32_t grab)> afterGrab;

 private:
  platform::SimulatedClock& clock_;
  int32_t level_ = 0;
};

// A frame that every edge sample counts in: vertical stripes two pixels wide crossed by
// horizontal bands, between grey values lo and hi.
inline std::vector<uint8_t> sharpFrame(uint8_t lo = 60, uint8_t hi = 200) {
  std::vector<uint8_t> f(static_cast<std::size_t>(ScriptedSensor::kWidth * ScriptedSensor::kHeight));
  for (int32_t y = 0; y < ScriptedSensor::kHeight; ++y) {
    for (int32_t x = 0; x < ScriptedSensor::kWidth; ++x) {
      const bool a = ((x / 2) % 2) == 0;
      const bool b = ((y / 2) % 2) == 0;
      f[static_cast<std::size_t>(y * ScriptedSensor::kWidth + x)] = (a != b) ? hi : lo;
    }
  }
  return f;
}

}  // namespace ridgekit::testsupport
