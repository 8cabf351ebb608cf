// Turns the reader into images for the host: the single capture and the capture
// loop that grabs frames until one is sharp and bright enough, the host's progress
// callback accepts one, or the time limit passes. Drives the device only through
// its SensorControl face and the finger detector.
#pragma once

#include <cstdint>

#include "detect/sensor_control.h"
#include "ridgekit/reader.h"

namespace ridgekit::detect {
class FingerDetector;
}

namespace ridgekit::reader {

// The device's settings a capture uses, read at the call.
struct CaptureRequest {
  int32_t frameCount = 1;
  int32_t brightnessLevel = 50;
  uint32_t exposure = 0;
  bool correctGeometry = true;
  bool option5 = false;
  // Size of the delivered images (the output size, or the raw size without correction).
  int32_t width = 300;
  int32_t height = 400;
  ReaderCallback progressCallback = nullptr;
  void* progressUserData = nullptr;
  CaptureProgress* progress = nullptr;  // the device's record; the loop fills it
};

class CapturePipeline {
 public:
  // `detector` may be null: the area check then passes, ratings are -1 and proposals 0.
  CapturePipeline(detect::FingerDetector* detector, detect::SensorControl& source);

  int32_t SingleCapture(uint8_t* buffer, const CaptureRequest& request);
  // timeLimitMs 65535 with threshold 100 and a callback runs until the callback returns nonzero.
  int32_t CaptureLoop(uint8_t* buffer, uint32_t timeLimitMs, void* context, const ReaderRect* rect, int32_t threshold,
                      const CaptureRequest& request);

  // State, for tests.
  bool sensorOn() const { return sensorOn_; }
  int32_t grabCount() const { return grabCount_; }
  int32_t detectorLevel() const { return detectorLevel_; }
  int32_t currentLevel() const { return currentLevel_; }
  bool forceChange() const { return forceChange_; }

 private:
  struct FingerCheck {
    bool ready = false;
    bool changed = false;
    int32_t detectorValue = -1;
    int32_t status = 0;
  };

  // Begin takes the sensor's access and readies a capture; End switches the sensor off
  // and gives the access back (nothing when Begin did not take it).
  int32_t Begin(int32_t frameCount);
  void End();
  // Ends the capture on every way out of its scope, also an exception.
  struct EndOnExit {
    CapturePipeline& pipeline;
    ~EndOnExit();
  };
  void SwitchSensor(bool on);
  FingerCheck CheckFinger(int32_t frameCount, int32_t level, bool force);
  void ApplyExposure(int32_t level, uint32_t exposure);
  int32_t Grab(int32_t frameCount, uint8_t* buffer, bool process, bool fresh, int32_t* width, int32_t* height);
  int32_t GrabSimple(int32_t frameCount, uint8_t* buffer, int32_t level, uint32_t exposure, bool changed, bool process);
  int32_t GrabTwoPass(int32_t frameCount, uint8_t* buffer, int32_t detectorValue, bool process);
  // CheckFinger and then the grab of one step.
  int32_t Step(uint8_t* buffer, const CaptureRequest& request, bool force);

  detect::FingerDetector* detector_;
  // The detector this capture uses: detector_, or null while option 6 keeps it out.
  detect::FingerDetector* active_ = nullptr;
  detect::SensorControl& source_;
  int32_t detectorLevel_ = -1;  // detectorLevel: the detector's calibrated level, -1 without one
  int32_t detectorMode_ = 0;    // detectorMode: the detector's device type, which picks how exposure is applied
  bool needsExposure_ = false;  // needsExposure: apply the exposure before the next grab
  bool sensorOn_ = false;       // sensorOn: this pipeline switched the sensor on
  bool lastFinger_ = false;     // lastFinger: the finger state at the last check
  int32_t grabCount_ = 0;       // grabCount: frames grabbed since the last begin
  bool forceChange_ = false;    // forceChange: set by the single capture, cleared by the loop
  bool begun_ = false;          // between a Begin that took the access and its End
  // The level last applied by the two-pass grab: the base of the detector's proposals.
  int32_t currentLevel_ = -1;
};

}  // namespace ridgekit::reader
