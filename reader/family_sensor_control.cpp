// The family device's face towards the finger detector and the capture loop.
#include <algorithm>
#include <cstring>

#include "reader/family_device.h"
#include "reader/status_codes.h"
#include "transport/transport_codes.h"

namespace ridgekit::reader {
namespace {
// The sensor takes no longer exposure; beyond it the missing light is made up with gain.
constexpr uint32_t kMaxSensorExposure = 1200;
// Gain with automatic gain: unity at and above the first level whose exposure fits,
// rising by up to this much as the level falls below it.
constexpr int32_t kAutoGainBase = 80;
constexpr int32_t kAutoGainSpan = 128;
constexpr int32_t kMiddleLevel = 50;
}  // namespace

int32_t FamilyDevice::ApplyLevel(int32_t level, bool storeLevel) {
  // The level indexes the exposure table; a level outside it is refused rather than read past the end.
  if (level < 0 || level >= kLevelCount) return ReaderStatusInvalidArgument;
  const uint32_t exposure = exposureTable_[static_cast<std::size_t>(level)];
  currentLevel_ = level;
  const int32_t result = SetExposure(exposure);
  if (result == ReaderStatusOk) {
    CommitSettings();
    if (storeLevel) config_.brightnessLevel = level;
  }
  return result;
}

int32_t FamilyDevice::SetExposure(uint32_t value) {
  const uint32_t requested = value;
  if (autoGain_ != 0) {
    int32_t first = -1;
    uint32_t cap = exposureTable_[kMiddleLevel];
    for (int32_t i = 0; i < kLevelCount; ++i) {
      if (exposureTable_[static_cast<std::size_t>(i)] <= kMaxSensorExposure) {
        first = i;
        cap = exposureTable_[static_cast<std::size_t>(i)];
        break;
      }
    }
    value = std::min(value, cap);
    const int32_t gain = currentLevel_ >= first
                             ? kAutoGainBase
                             : ((first - currentLevel_) * kAutoGainSpan / first + kAutoGainBase) % 256;
    SetSensorGain(static_cast<uint8_t>(gain));
  }
  const int32_t result = SetSensorExposure(std::min(value, kMaxSensorExposure));
  if (result == ReaderStatusOk) config_.exposure = requested;
  return result;
}

int32_t FamilyDevice::SetSensorActive(bool on) {
  if (!transport_) return ReaderStatusFailed;
  return transport_->SetSensorSwitch(on) == transport::kTransportOk ? ReaderStatusOk : ReaderStatusFailed;
}

int32_t FamilyDevice::GrabFrame(uint8_t* buffer, bool process, bool fresh, int32_t* width, int32_t* height,
                                int32_t* processed) {
  if (buffer == nullptr) return ReaderStatusInvalidArgument;
  if (!transport_ || !deviceCalibration_) return ReaderStatusFrameFetchFailed;
  if (deviceCalibration_->FetchRawFrame(nullptr, fresh, false) != ReaderStatusOk) return ReaderStatusFrameFetchFailed;
  RawFrameFetcher& frames = deviceCalibration_->frames();
  if (process) {
    deviceCalibration_->ProcessRawFrame(frames.rawBuffer(), buffer);
    if (width != nullptr) *width = config_.outWidth;
    if (height != nullptr) *height = config_.outHeight;
  } else {
    std::memcpy(buffer, frames.rawBuffer(), static_cast<std::size_t>(frames.rawSize()));
    if (width != nullptr) *width = frames.rawWidth();
    if (height != nullptr) *height = frames.rawHeight();
  }
  if (processed != nullptr) *processed = process ? 1 : 0;
  return ReaderStatusOk;
}

int32_t FamilyDevice::BeginAccess() { return BeginTransportAccess(); }
int32_t FamilyDevice::EndAccess() { return EndTransportAccess(); }

int32_t FamilyDevice::ReadFingerState(int32_t* present) {
  if (!transport_) return ReaderStatusRequestFailed;
  uint8_t byte = 0;
  const int32_t result = ReadFingerByte(&byte, nullptr);
  if (present != nullptr) *present = byte != 0 ? 1 : 0;
  return result;
}

// Option 6 takes the finger detector out of captures (set) or back into them (clear):
// while out, the capture loop neither asks it to check the finger area nor to rate frames
// and propose levels, as for a reader without one. Either way its running counts (the
// coverage run and the repeated row steps) start again, so a detector taken back in
// does not judge new frames by old ones.
int32_t FamilyDevice::SwitchOption6Mode(bool) {
  if (fingerDetector_ && fingerDetector_->State() != nullptr) {
    detect::DetectorState& state = *fingerDetector_->State();
    state.coverageRun = 0;
    state.coverageFlag = 0;
    state.stepRepeats = 0;
  }
  return ReaderStatusOk;
}

// The detector query: fills a DetectorReport with the detector's state and its last
// results when `out` is given (parameter 201); the two-pass grab passes none and only
// learns whether a detector is there. 2 without a finger detector.
int32_t FamilyDevice::DetectorQuery(void* out) {
  if (!fingerDetector_ || fingerDetector_->State() == nullptr) return ReaderStatusFailed;
  if (out == nullptr) return ReaderStatusOk;
  const detect::DetectorState& state = *fingerDetector_->State();
  DetectorReport report{};
  report.calibrated = state.calibrated ? 1 : 0;
  report.inUse = option6_ != 0 ? 0 : 1;
  report.brightness = state.brightness;
  report.coverage = state.lastCoverage;
  report.quality = state.lastQuality;
  report.levelMeasure = state.lastLevelMeasure;
  report.edgeScore = state.lastEdgeScore;
  report.stripQuality = state.lastStripQuality;
  std::memcpy(out, &report, sizeof report);
  return ReaderStatusOk;
}

int32_t FamilyDevice::FillDetectorRecord(uint8_t* record) {
  if (record == nullptr) return ReaderStatusInvalidArgument;
  if (!fingerDetector_ || fingerDetector_->State() == nullptr) return ReaderStatusFailed;
  if (fingerDetector_->SaveDetectorRecord(record) != 0) return ReaderStatusInvalidArgument;
  // The device's own data: the frame time and the exposure table it was calibrated with.
  constexpr std::size_t kFrameTimeOffset = 0x51;
  constexpr std::size_t kExposureTableOffset = 0x55;
  std::memcpy(record + kFrameTimeOffset, &frameTimeMs_, sizeof frameTimeMs_);
  for (std::size_t i = 0; i < exposureTable_.size(); ++i) {
    const auto v = static_cast<int32_t>(exposureTable_[i]);
    std::memcpy(record + kExposureTableOffset + 4 * i, &v, sizeof v);
  }
  return ReaderStatusOk;
}

}  // namespace ridgekit::reader
