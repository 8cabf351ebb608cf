// The face of a reader device that the finger detector and the capture pipeline
// drive: the few sensor operations they need, implemented by the family device.
// It lives beside the detector so the detector needs nothing of the reader above it.
#pragma once

#include <cstdint>

namespace ridgekit::detect {

class SensorControl {
 public:
  virtual ~SensorControl() = default;

  // Applies brightness level 0..100 (exposure and gain); `store` also keeps it as the device's level.
  virtual int32_t ApplyLevel(int32_t level, bool store) = 0;
  virtual int32_t SetExposure(uint32_t value) = 0;
  virtual int32_t SetSensorActive(bool on) = 0;
  // Grabs one frame into `buffer`; with `process` it is corrected into the output image.
  // Outputs may be null.
  virtual int32_t GrabFrame(uint8_t* buffer, bool process, bool fresh, int32_t* width, int32_t* height,
                            int32_t* processed) = 0;
  // The transport claim: begin maps transport code 8 to 59 and any other failure to 2.
  virtual int32_t BeginAccess() = 0;
  virtual int32_t EndAccess() = 0;
  // Finger detection mode of the reader kind (ReaderFingerModeContact or ReaderFingerModeTwoFrame).
  virtual int32_t FingerMode() = 0;
  // Writes 0 or 1 to `present`.
  virtual int32_t ReadFingerState(int32_t* present) = 0;
  // Option 6: set, the finger detector stays out of captures; clear, it takes part.
  virtual int32_t SwitchOption6Mode(bool on) = 0;
  // The flag option 6 set (1) or cleared (0).
  virtual int32_t Option6() = 0;
  // The detector query used by the two-pass grab and by the detector report parameter:
  // fills a DetectorReport when `out` is given; 2 when there is no finger detector.
  virtual int32_t DetectorQuery(void* out) = 0;
  // Fills the 70375-byte detector record with the detector's state and the device's own data.
  virtual int32_t FillDetectorRecord(uint8_t* record) = 0;
  virtual int32_t CommitSettings() = 0;
};

// Holds the sensor's access (BeginAccess) for a scope and ends it on the way out,
// also when an exception leaves the scope. An access that did not begin is not ended.
class SensorAccess {
 public:
  explicit SensorAccess(SensorControl& control) : control_(control), status_(control.BeginAccess()) {}
  ~SensorAccess() {
    if (status_ != 0) return;
    try {
      control_.EndAccess();
    } catch (...) {  // a destructor must not pass an exception from below on
    }
  }
  SensorAccess(const SensorAccess&) = delete;
  SensorAccess& operator=(const SensorAccess&) = delete;

  // 0 when the access began, else the status BeginAccess gave.
  int32_t status() const { return status_; }
  bool held() const { return status_ == 0; }

 private:
  SensorControl& control_;
  int32_t status_;
};

}  // namespace ridgekit::detect
