// The sensor-control test double: a SensorControl that serves frames the test makes
// instead of a reader's, follows a finger script, fails on demand, records what the
// finger detector and the capture pipeline asked of it, and (given a simulated clock)
// lets time pass on every grab and finger read so time limits pass without sleeping.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "detect/finger_detector.h"
#include "detect/sensor_control.h"
#include "platform/clock.h"
#include "ridgekit/reader.h"

namespace ridgekit::testsupport {

class SensorDouble : public detect::SensorControl {
 public:
  static constexpr int32_t kWidth = 300;
  static constexpr int32_t kHeight = 400;
  // Makes the frame grabbed at a brightness level (width x height bytes).
  using FrameMaker = std::function<std::vector<uint8_t>(int32_t level)>;

  explicit SensorDouble(int32_t width = kWidth, int32_t height = kHeight, FrameMaker maker = {})
      : width_(width), height_(height), maker_(std::move(maker)) {}

  // Every grab moves the clock on by frameMs, every finger read by 1 ms.
  void runOn(platform::SimulatedClock& clock) { clock_ = &clock; }
  // The detector whose record FillDetectorRecord saves (none: it answers 2, as a device without one).
  void attach(detect::FingerDetector* detector) { detector_ = detector; }
  // Frames by level from now on; without a maker every grab serves `frame`.
  void setFrameMaker(FrameMaker maker) { maker_ = std::move(maker); }
  // Grabs fail with this status from the nth grab on (1 = the next one); 0 turns it off.
  void failGrabs(int32_t status, int32_t fromGrab = 1) {
    grabStatus_ = status;
    failFrom_ = grabs + fromGrab;
  }

  int32_t ApplyLevel(int32_t level, bool /*store*/) override {
    levels.push_back(level);
    level_ = level;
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
  int32_t GrabFrame(uint8_t* buffer, bool /*process*/, bool fresh, int32_t* width, int32_t* height,
                    int32_t* processed) override {
    if (clock_ != nullptr) clock_->advance(frameMs);
    ++grabs;
    freshGrabs += fresh ? 1 : 0;
    if (!inAccess) ++grabsOutsideAccess;
    if (buffer == nullptr) return 3;
    if (grabStatus_ != 0 && grabs >= failFrom_) return grabStatus_;
    std::vector<uint8_t> made;
    if (maker_) made = maker_(level_);
    const std::vector<uint8_t>& served = maker_ ? made : frame;
    std::memcpy(buffer, served.data(),
                std::min(served.size(), static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_)));
    if (width != nullptr) *width = width_;
    if (height != nullptr) *height = height_;
    if (processed != nullptr) *processed = 1;
    if (afterGrab) afterGrab(grabs);
    return 0;
  }
  int32_t BeginAccess() override {
    if (beginStatus != 0) return beginStatus;  // a refused access needs no end
    ++begins;
    inAccess = true;
    return 0;
  }
  int32_t EndAccess() override {
    ++ends;
    inAccess = false;
    return 0;
  }
  int32_t FingerMode() override { return ReaderFingerModeContact; }
  int32_t ReadFingerState(int32_t* present) override {
    if (clock_ != nullptr) clock_->advance(1);
    ++reads;
    *present = finger ? 1 : 0;
    return readStatus;
  }
  int32_t SwitchOption6Mode(bool) override { return 0; }
  int32_t Option6() override { return option6; }
  int32_t DetectorQuery(void*) override { return 0; }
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

  // What is served and how the reader answers.
  std::vector<uint8_t> frame =
      std::vector<uint8_t>(static_cast<std::size_t>(kWidth) * static_cast<std::size_t>(kHeight), 128);
  bool finger = true;
  int32_t option6 = 0;  // set: the detector stays out of captures
  int32_t readStatus = 0;
  int32_t beginStatus = 0;
  uint32_t frameMs = 50;
  std::function<void(int32_t grab)> afterGrab;

  // What was asked.
  bool sensorOn = false;
  bool inAccess = false;
  int32_t grabs = 0, freshGrabs = 0, grabsOutsideAccess = 0, reads = 0, begins = 0, ends = 0;
  std::vector<int32_t> levels;
  std::vector<uint32_t> exposures;

 private:
  int32_t width_;
  int32_t height_;
  FrameMaker maker_;
  platform::SimulatedClock* clock_ = nullptr;
  detect::FingerDetector* detector_ = nullptr;
  int32_t level_ = 0;
  int32_t grabStatus_ = 0;
  int32_t failFrom_ = 0;
};

// A frame that every edge sample counts in: vertical stripes two pixels wide crossed by
// horizontal bands, between grey values lo and hi.
inline std::vector<uint8_t> sharpFrame(uint8_t lo = 60, uint8_t hi = 200) {
  std::vector<uint8_t> f(static_cast<std::size_t>(SensorDouble::kWidth) *
                         static_cast<std::size_t>(SensorDouble::kHeight));
  for (int32_t y = 0; y < SensorDouble::kHeight; ++y) {
    for (int32_t x = 0; x < SensorDouble::kWidth; ++x) {
      const bool a = ((x / 2) % 2) == 0;
      const bool b = ((y / 2) % 2) == 0;
      f[static_cast<std::size_t>(y * SensorDouble::kWidth + x)] = (a != b) ? hi : lo;
    }
  }
  return f;
}

}  // namespace ridgekit::testsupport
