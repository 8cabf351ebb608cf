// Finger presence decided in software from two small frames of the centre of the
// sensor area: one taken with the sensor switch on and one with it off. Where a
// finger lies on the glass the first is clearly brighter than the second; the
// check counts those places. It works directly on the transport.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "transport/device_transport.h"

namespace ridgekit::detect {

class TwoFrameDetector {
 public:
  static constexpr int32_t kWindowWidth = 320;
  static constexpr int32_t kWindowHeight = 80;
  // Two more rows are programmed than are compared; the frame read is the compared size.
  static constexpr int32_t kProgrammedHeight = 82;
  static constexpr int32_t kFrameSize = kWindowWidth * kWindowHeight;  // 25600, a multiple of 512
  static constexpr std::size_t kBufferSize = 0x6600;                   // room for the rounded read
  static constexpr uint32_t kGainValue = 208;
  static constexpr int32_t kCountFactor = 25;  // the check needs 25 * 20 = 500 bright places

  // The sensor area comes from the calibration; exposure is written before every check.
  TwoFrameDetector(transport::DeviceTransport* transport, int32_t areaColumn, int32_t areaRow, int32_t areaWidth,
                   int32_t areaHeight, uint32_t exposure);

  // 0 after a check, with present set to 0 or 1; -1 when there is no transport, the
  // sensor could not be set up, or keepRunning turned false between the transport calls.
  int32_t CheckPresence(uint8_t* present, const std::atomic<bool>* keepRunning = nullptr);

  // Counts the places where on-frame a is clearly brighter than off-frame b (both
  // width x height, changed in place) and says whether there are enough of them.
  static bool CompareFrames(int32_t width, int32_t height, uint8_t* a, uint8_t* b, int32_t countFactor = kCountFactor);

  int32_t windowColumn() const { return windowColumn_; }
  int32_t windowRow() const { return windowRow_; }
  uint32_t exposure() const { return exposure_; }

 private:
  transport::DeviceTransport* transport_;
  int32_t windowColumn_;
  int32_t windowRow_;
  uint32_t exposure_;
  std::vector<uint8_t> frameOn_;
  std::vector<uint8_t> frameOff_;
};

}  // namespace ridgekit::detect
