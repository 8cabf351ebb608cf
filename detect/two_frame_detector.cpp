#include "detect/two_frame_detector.h"

#include "base/log.h"

namespace ridgekit::detect {
namespace {

// Columns nearer than this to either edge are left out of the comparison.
constexpr int32_t kEdgeColumns = 60;
// A difference above this counts as a bright place.
constexpr int32_t kBrightDifference = 40;
// Marks a place where the on-frame was darker than the off-frame.
constexpr uint8_t kNegativeMark = 255;

// Each even column from the left margin becomes the mean of its 3 x 3 neighbourhood,
// row by row, reading rows above as already smoothed.
void smooth(int32_t width, int32_t height, uint8_t* image) {
  for (int32_t r = 1; r <= height - 2; ++r) {
    for (int32_t c = kEdgeColumns; c < width - kEdgeColumns; c += 2) {
      int32_t sum = 0;
      for (int32_t dr = -1; dr <= 1; ++dr) {
        const uint8_t* row = image + static_cast<std::ptrdiff_t>(r + dr) * width;
        sum += row[c - 1] + row[c] + row[c + 1];
      }
      image[static_cast<std::ptrdiff_t>(r) * width + c] = static_cast<uint8_t>(sum / 9);
    }
  }
}

bool stillRunning(const std::atomic<bool>* keepRunning) { return keepRunning == nullptr || keepRunning->load(); }

}  // namespace

TwoFrameDetector::TwoFrameDetector(transport::DeviceTransport* transport, int32_t areaColumn, int32_t areaRow,
                                   int32_t areaWidth, int32_t areaHeight, uint32_t exposure)
    : transport_(transport),
      windowColumn_(areaColumn + (areaWidth - kWindowWidth) / 2),
      windowRow_(areaRow + (areaHeight - kWindowHeight) / 2),
      exposure_(exposure),
      frameOn_(kBufferSize),
      frameOff_(kBufferSize) {}

int32_t TwoFrameDetector::CheckPresence(uint8_t* present, const std::atomic<bool>* keepRunning) {
  if (transport_ == nullptr) return -1;
  transport_->SetWindow(windowColumn_, windowRow_, kWindowWidth, kProgrammedHeight, false);
  int32_t result = transport_->WriteExposureRegisters(exposure_);
  if (result == 0) result = transport_->WriteGainRegister(kGainValue);
  if (result != 0) {
    RIDGEKIT_LOG(Detect, Warn, "two-frame check: the sensor could not be set up (transport code %d)",
                 static_cast<int>(result));
    return -1;
  }
  if (!stillRunning(keepRunning)) return -1;

  transport_->SetSensorSwitch(true);
  transport_->ApplySettings();
  transport_->ReadImage(frameOn_.data(), kFrameSize, false);
  transport_->SetSensorSwitch(false);
  transport_->ApplySettings();
  // A stop between the two frames leaves the sensor switched off and reads nothing more.
  if (!stillRunning(keepRunning)) return -1;
  transport_->ReadImage(frameOff_.data(), kFrameSize, false);

  const bool found = CompareFrames(kWindowWidth, kWindowHeight, frameOn_.data(), frameOff_.data());
  RIDGEKIT_LOG(Detect, Trace, "two-frame check: %s", found ? "a finger" : "no finger");
  if (present != nullptr) *present = found ? 1 : 0;
  return 0;
}

bool TwoFrameDetector::CompareFrames(int32_t width, int32_t height, uint8_t* a, uint8_t* b, int32_t countFactor) {
  smooth(width, height, a);
  smooth(width, height, b);
  int32_t negatives = 0;
  for (int32_t r = 0; r < height; ++r) {
    for (int32_t c = kEdgeColumns; c < width - kEdgeColumns; c += 2) {
      const std::ptrdiff_t p = static_cast<std::ptrdiff_t>(r) * width + c;
      const int32_t d = a[p] - b[p];
      if (d < 0) {
        a[p] = kNegativeMark;
        ++negatives;
      } else {
        a[p] = static_cast<uint8_t>(d);
      }
    }
  }
  int32_t count = 0;
  if (negatives < 3 * (width - 2 * kEdgeColumns)) {
    for (int32_t r = 1; r <= height - 3; ++r) {
      for (int32_t c = kEdgeColumns; c < width - kEdgeColumns - 2; c += 2) {
        const std::ptrdiff_t p = static_cast<std::ptrdiff_t>(r) * width + c;
        if (a[p] > kBrightDifference && a[p] != kNegativeMark && a[p + 2] != kNegativeMark &&
            a[p + 2 * width] != kNegativeMark) {
          ++count;
        }
      }
    }
  }
  return count >= countFactor * 20;
}

}  // namespace ridgekit::detect
