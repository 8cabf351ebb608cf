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

// The finger detector's mode switch; no finger detector is linked in yet.
int32_t FamilyDevice::SwitchOption6Mode(bool) { return ReaderStatusOk; }

// The finger detector's query; no finger detector is linked in yet.
int32_t FamilyDevice::DetectorQuery(void*) { return ReaderStatusFailed; }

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
