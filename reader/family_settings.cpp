// The family device's sensor settings: brightness level, exposure and gain, frame
// count, options by type and parameters by id.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <vector>

#include "base/log.h"
#include "detect/detector_record.h"
#include "platform/clock.h"
#include "reader/family_device.h"
#include "reader/status_codes.h"
#include "transport/transport_codes.h"

namespace ridgekit::reader {
namespace {

constexpr int32_t kMinResolution = 508;
constexpr int32_t kMaxResolution = 1000;
constexpr int32_t kMaxReportedWidth = 1400;
constexpr int32_t kMaxReportedHeight = 1000;
constexpr std::size_t kResampleWorkSize = 1400000;
static_assert(ReaderResponseCurvePoints == kResponseCurvePoints);
static_assert(ReaderDetectorRecordSize == detect::kDetectorRecordSize);
static_assert(ReaderResponseCurveRequestSize == 4 * kResponseCurvePoints + 8);

// Values travel in the host's own byte order: they are host memory, not records of a file.
uint32_t readU32(const void* p) {
  // Copying through memcpy lets a caller's record hold the word at any alignment; the value stays
  // 0 only if the copy is skipped, which it never is here.
  uint32_t v = 0;
  std::memcpy(&v, p, sizeof v);
  return v;
}
// Writes the word in host byte order through memcpy, so the target needs no particular alignment.
void writeU32(void* p, uint32_t v) { std::memcpy(p, &v, sizeof v); }
uint8_t readByte(const void* p) { return *static_cast<const uint8_t*>(p); }
void writeByte(void* p, uint8_t v) { *static_cast<uint8_t*>(p) = v; }

}  // namespace

// --- Device-internal setters ------------------------------------------------------------------

int32_t FamilyDevice::SetSensorExposure(uint32_t value) {
  // Writes the value as given: no 1200 cap and no automatic gain here. Those belong to
  // SensorControl::SetExposure, which calls this last.
  if (!transport_) return ReaderStatusRequestFailed;
  return MapTransportCode(transport_->WriteExposureRegisters(value, 0));
}

int32_t FamilyDevice::SetSensorGain(uint8_t value) {
  // Without a transport this reports InvalidArgument, while SetSensorExposure reports
  // RequestFailed for the same case.
  if (!transport_) return ReaderStatusInvalidArgument;
  const int32_t result = MapTransportCode(transport_->WriteGainRegister(value, 0));
  // config_.gain follows the register only when the write succeeded, so GetProperties never
  // reports a gain the sensor refused.
  if (result == ReaderStatusOk) config_.gain = value;
  return result;
}

int32_t FamilyDevice::SetFrameCount(uint32_t value) {
  // Values above ReaderFrameCountMax are clamped to it rather than refused, so the call always
  // succeeds. The getters later narrow frameCount_ to a byte.
  frameCount_ = value <= static_cast<uint32_t>(ReaderFrameCountMax) ? static_cast<int32_t>(value) : ReaderFrameCountMax;
  return ReaderStatusOk;
}

int32_t FamilyDevice::MeasureFrameTime(uint32_t* elapsedMs) {
  // Times one full raw frame read into rawBuffer_; the elapsed time is reported even when the read
  // fails.
  const uint32_t t0 = platform::tickCount();
  const int32_t result = MapTransportCode(transport_->ReadImage(rawBuffer_.data(), config_.rawSize, false));
  *elapsedMs = platform::tickCount() - t0;
  // The read's own status is returned, so a caller can tell a timing taken from a failed read.
  return result;
}

// --- Public setters ---------------------------------------------------------------------------

int32_t FamilyDevice::SetLevel(int32_t level) {
  // Levels index the 101-entry exposure table.
  if (level < 0 || level > ReaderLevelMax) return store(ReaderStatusInvalidArgument);
  // The range check comes before the claim, so a bad level fails without touching the reader.
  // ApplyLevel repeats the check against kLevelCount.
  const DeviceClaim claim(*this);
  if (!claim.held()) return store(claim.status());
  // Passing true makes a successful level the stored brightness that the settings file saves.
  return store(ApplyLevel(level, true));
}

int32_t FamilyDevice::SetExposure(uint32_t value, uint32_t) {
  const DeviceClaim claim(*this);
  if (!claim.held()) return store(claim.status());
  // Goes through the SensorControl overload, so automatic gain and the sensor's exposure cap apply
  // to host requests too; the second argument is ignored.
  return store(SetExposure(value));
}

int32_t FamilyDevice::SetGain(int32_t gain) {
  const DeviceClaim claim(*this);
  if (!claim.held()) return store(claim.status());
  // The int is narrowed to a byte, so for example 300 reaches the register as 44.
  return store(SetSensorGain(static_cast<uint8_t>(gain)));
}

int32_t FamilyDevice::SetSensorActive(int32_t on) {
  const DeviceClaim claim(*this);
  if (!claim.held()) return store(claim.status());
  return store(SetSensorActive(on != 0));
}

int32_t FamilyDevice::SendCommand20() {
  // The transport is checked before the claim, so a device without one stores RequestFailed rather
  // than a claim status.
  if (!transport_) return store(ReaderStatusRequestFailed);
  const DeviceClaim claim(*this);
  if (!claim.held()) return store(claim.status());
  return store(MapTransportCode(transport_->SendCommand20()));
}

// --- Resolutions: this family delivers only its one output size -------------------------------

int32_t FamilyDevice::ReportSizeForResolution(int32_t, int32_t*, int32_t*) { return notSupported(); }

int32_t FamilyDevice::GetImageAtResolution(int32_t dotsPerInch, int32_t bufferSize, uint8_t* buffer) {
  // Only 508 to 1000 dpi pass; anything else is stored as InvalidArgument before any size is asked
  // for.
  if (dotsPerInch < kMinResolution || dotsPerInch > kMaxResolution) return store(ReaderStatusInvalidArgument);
  int32_t w = 0;
  int32_t h = 0;
  // ReportSizeForResolution writes nothing here and its status is not looked at, so w and h stay
  // 0. The size check below then passes for any non-negative bufferSize.
  ReportSizeForResolution(dotsPerInch, &w, &h);
  if (static_cast<int64_t>(bufferSize) < static_cast<int64_t>(w) * h || w > kMaxReportedWidth ||
      h > kMaxReportedHeight) {
    return store(ReaderStatusInvalidArgument);
  }
  const DeviceClaim claim(*this);
  if (!claim.held()) return store(claim.status());
  // The work buffer is 1,400,000 bytes, that is kMaxReportedWidth times kMaxReportedHeight, enough
  // for the largest size the check admits.
  std::vector<uint8_t> work(kResampleWorkSize);
  // ResampleImage reports NotSupported in this family, so the copy below does not run and that
  // status is what gets stored.
  const int32_t result = ResampleImage(w, h, bufferSize, work.data());
  if (result == ReaderStatusOk && buffer != nullptr) {
    // Each pixel is inverted on the way out, for example 10 becomes 245.
    for (int32_t i = 0; i < w * h; ++i) buffer[i] = static_cast<uint8_t>(255 - work[static_cast<std::size_t>(i)]);
  }
  return store(result);
}

// This family delivers its one output size only; it has no resampling.
int32_t FamilyDevice::ResampleImage(int32_t, int32_t, int32_t, uint8_t*) { return ReaderStatusNotSupported; }

int32_t FamilyDevice::ResolutionOperation(int32_t dotsPerInch, intptr_t, intptr_t) {
  // An out-of-range resolution gets its own status, ResolutionOutOfRange. An in-range one still
  // ends as not supported.
  if (dotsPerInch < kMinResolution || dotsPerInch > kMaxResolution) {
    return store(ReaderStatusResolutionOutOfRange);
  }
  return notSupported();
}

// --- Options by type --------------------------------------------------------------------------

void FamilyDevice::SetOption(uint8_t type, uint8_t value) {
  // Each case stores its own status, except CorrectGeometry, whose status DeviceParameter stores.
  switch (type) {
    case ReaderOptionFrameCount:
      // value is a byte, so a frame count set this way is at most 255 before the clamp.
      store(SetFrameCount(value));
      return;
    case ReaderOptionCorrectGeometry:
      DeviceParameter(ReaderParamSetCorrectGeometry, &value);
      return;
    case ReaderOptionIgnored2:
    case ReaderOptionIgnored3:
    case ReaderOptionIgnored4:
      store(ReaderStatusOptionIgnored);
      return;
    case ReaderOption5:
      // Any non-zero value is normalised to 1, matching what GetOption and parameter GetOption5
      // report.
      option5_ = value != 0 ? 1 : 0;
      store(ReaderStatusOk);
      return;
    case ReaderOption6:
    case ReaderOption20: {
      // Pause the worker and take the reader, without looking for a reset meanwhile.
      const WorkerPause pause(*worker_);
      if (!pause.held()) {
        store(ReaderStatusFailed);
        return;
      }
      const detect::SensorAccess access(*this);
      // If access is not held, the access's own status is what gets stored.
      int32_t result = access.status();
      if (access.held()) {
        if (type == ReaderOption6) {
          result = SwitchOption6Mode(value != 0);
          // option6_ changes only after the detector's running counts were reset, so the flag
          // never flips without that reset.
          if (result == ReaderStatusOk) option6_ = value != 0 ? 1 : 0;
        } else {
          // Option 20 still takes the pause and the access before reporting NotSupported, so a
          // failed claim takes precedence in the stored status.
          result = ReaderStatusNotSupported;  // this family has no option 20
        }
      }
      store(result);
      return;
    }
    case ReaderOption7:
      store(ReaderStatusNotSupported);  // this family has no option 7
      return;
    case ReaderOptionReapplyFrameCount:
      // Re-applying runs the current count through the clamp again and stores Ok.
      store(SetFrameCount(static_cast<uint32_t>(frameCount_)));
      return;
    default:
      store(ReaderStatusInvalidArgument);
      return;
  }
}

uint8_t FamilyDevice::GetOption(uint8_t type) {
  // Only four types are readable. Every other type, including ones SetOption accepts, returns
  // ReaderOptionUnknown; no status is stored here.
  switch (type) {
    case ReaderOptionFrameCount:
      return static_cast<uint8_t>(frameCount_);
    case ReaderOptionCorrectGeometry:
      return correctGeometry_;
    case ReaderOption5:
      return option5_;
    case ReaderOption6:
      return option6_;
    default:
      return ReaderOptionUnknown;
  }
}

// --- Parameters by id -------------------------------------------------------------------------

namespace {
// Named flags for the table's claimed and valueOptional columns, so each entry reads as words
// rather than bare booleans.
constexpr bool kClaimed = true;
constexpr bool kUnclaimed = false;
constexpr bool kValueRequired = false;
constexpr bool kValueOptional = true;
}  // namespace

// The handlers are written in the table's scope, so they may use the device's members.
const FamilyDevice::ParameterEntry FamilyDevice::kParameterTable[] = {
    {ReaderParamSetCorrectGeometry, kUnclaimed, kValueRequired,
     [](FamilyDevice& d, void* v) -> int32_t {
       // Stored as given, unlike option 5 and flag 117, so any non-zero byte is kept as it is.
       d.correctGeometry_ = readByte(v);
       return ReaderStatusOk;
     }},
    {ReaderParamSetFrameCount, kUnclaimed, kValueRequired,
     [](FamilyDevice& d, void* v) -> int32_t { return d.SetFrameCount(readByte(v)); }},
    {ReaderParamSetOption5, kUnclaimed, kValueRequired,
     [](FamilyDevice& d, void* v) -> int32_t {
       d.option5_ = readByte(v) != 0 ? 1 : 0;
       return ReaderStatusOk;
     }},
    {ReaderParamWriteRegisters, kClaimed, kValueRequired,
     [](FamilyDevice& d, void* v) -> int32_t {
       // Record layout: a u32 count, then count pairs of register byte and value byte from offset
       // 4, so for count 3 the record is 10 bytes.
       const auto* record = static_cast<const uint8_t*>(v);
       const uint32_t count = readU32(record);
       int32_t last = transport::kTransportOk;
       for (uint32_t i = 0; i < count; ++i) {
         const int32_t r = d.transport_->WriteSensorRegister(record[4 + 2 * i], record[5 + 2 * i]);
         // Writing goes on past a failure and the last failing code wins. With pairs one and three
         // failing, the third failure is returned.
         if (r != transport::kTransportOk) last = r;
       }
       return MapTransportCode(last);
     }},
    {ReaderParamFrameTime, kClaimed, kValueRequired,
     [](FamilyDevice& d, void* v) -> int32_t {
       uint32_t elapsed = 0;
       const int32_t r = d.MeasureFrameTime(&elapsed);
       // The elapsed time is written even when the frame read failed.
       writeU32(v, elapsed);
       return r;
     }},
    {ReaderParamIdentifierLength, kUnclaimed, kValueRequired,
     [](FamilyDevice&, void* v) -> int32_t {
       // Reports the identifier size so a host can size the buffer that ReadIdentifier fills.
       writeU32(v, ReaderIdentifierLength);
       return ReaderStatusOk;
     }},
    {ReaderParamReadIdentifier, kClaimed, kValueRequired,
     [](FamilyDevice& d, void* v) -> int32_t { return MapTransportCode(d.transport_->ReadIdentifier(static_cast<char*>(v))); }},
    {ReaderParamWriteIdentifier, kClaimed, kValueRequired,
     [](FamilyDevice& d, void* v) -> int32_t {
       return MapTransportCode(d.transport_->AccessIdentifier(static_cast<char*>(v), true));
     }},
    {ReaderParamSetExposure, kClaimed, kValueRequired,
     [](FamilyDevice& d, void* v) -> int32_t {
       // Bypasses automatic gain and the 1200 cap that SensorControl::SetExposure applies; the
       // value goes straight to the registers.
       const uint32_t exposure = readU32(v);
       const int32_t r = d.SetSensorExposure(exposure);
       if (r == ReaderStatusOk) d.config_.exposure = exposure;
       return r;
     }},
    {ReaderParamSetTransportParameter, kClaimed, kValueRequired,
     [](FamilyDevice& d, void* v) -> int32_t {
       uint8_t bytes[4];
       std::memcpy(bytes, v, sizeof bytes);
       return MapTransportCode(d.transport_->SetParameter(bytes));
     }},
    {ReaderParamGetTransportParameter, kClaimed, kValueRequired,
     [](FamilyDevice& d, void* v) -> int32_t {
       uint32_t word = 0;
       const int32_t r = MapTransportCode(d.transport_->GetParameter(&word));
       // The caller's word is left untouched unless the read succeeded.
       if (r == ReaderStatusOk) writeU32(v, word);
       return r;
     }},
    {ReaderParamReadWordAt1C00, kClaimed, kValueRequired,
     [](FamilyDevice& d, void* v) -> int32_t {
       uint32_t word = 0;
       const int32_t r = MapTransportCode(d.transport_->AccessWordAt1C00(&word, false));
       if (r == ReaderStatusOk) writeU32(v, word);
       return r;
     }},
    {ReaderParamReadStatusWord, kClaimed, kValueOptional,
     [](FamilyDevice& d, void*) -> int32_t { return MapTransportCode(d.transport_->AccessWordAt1C00(&d.statusBytes_, false)); }},
    {ReaderParamSetAutoGain, kUnclaimed, kValueRequired,
     [](FamilyDevice& d, void* v) -> int32_t {
       const uint8_t on = readByte(v);
       // Turning automatic gain on needs no claim and leaves the current gain as it is until the
       // next exposure change.
       d.autoGain_ = on != 0 ? 1 : 0;
       if (on != 0) return ReaderStatusOk;
       // Without automatic gain the gain drops to the ramp's low end.
       const DeviceClaim claim(d);
       if (!claim.held()) return claim.status();
       return d.SetSensorGain(static_cast<uint8_t>(d.gainLow_));
     }},
    // The device never makes a diagnostics block: there is nothing to report.
    {ReaderParamDiagnosticsSize, kUnclaimed, kValueRequired,
     [](FamilyDevice&, void*) -> int32_t { return ReaderStatusNotSupported; }},
    {ReaderParamDiagnostics, kUnclaimed, kValueRequired, [](FamilyDevice&, void*) -> int32_t { return ReaderStatusNotSupported; }},
    {ReaderParamSetGainHigh, kUnclaimed, kValueRequired,
     [](FamilyDevice& d, void* v) -> int32_t {
       d.gainHigh_ = readByte(v);
       // Either bound rebuilds the whole ramp from both, so setting low then high gives the same
       // ramp as high then low.
       d.gainRamp_ = BuildGainRamp(d.gainLow_, d.gainHigh_);
       return ReaderStatusOk;
     }},
    {ReaderParamSetGainLow, kUnclaimed, kValueRequired,
     [](FamilyDevice& d, void* v) -> int32_t {
       d.gainLow_ = readByte(v);
       d.gainRamp_ = BuildGainRamp(d.gainLow_, d.gainHigh_);
       return ReaderStatusOk;
     }},
    {ReaderParamGetGainHigh, kUnclaimed, kValueRequired,
     [](FamilyDevice& d, void* v) -> int32_t {
       writeByte(v, static_cast<uint8_t>(d.gainHigh_));
       return ReaderStatusOk;
     }},
    {ReaderParamGetGainLow, kUnclaimed, kValueRequired,
     [](FamilyDevice& d, void* v) -> int32_t {
       writeByte(v, static_cast<uint8_t>(d.gainLow_));
       return ReaderStatusOk;
     }},
    {ReaderParamSetFlag117, kUnclaimed, kValueRequired,
     [](FamilyDevice& d, void* v) -> int32_t {
       d.flag117_ = readByte(v) != 0 ? 1 : 0;
       return ReaderStatusOk;
     }},
    {ReaderParamForgetCalibration, kUnclaimed, kValueRequired,
     [](FamilyDevice& d, void* v) -> int32_t {
       // Forgets the cached calibration record, so the next open reads it from the reader:
       // 0 when no cache file is left, 1 when it could not be removed.
       const std::string path = d.CalibrationCachePath();
       std::error_code ec;
       // The error_code forms keep a filesystem failure from throwing. The reply is 1 only when a
       // non-empty path still exists after the attempt.
       if (!path.empty()) std::filesystem::remove(path, ec);
       writeU32(v, !path.empty() && std::filesystem::exists(path, ec) ? 1u : 0u);
       return ReaderStatusOk;
     }},
    {ReaderParamSendCommand20, kUnclaimed, kValueRequired, [](FamilyDevice& d, void*) -> int32_t { return d.SendCommand20(); }},
    {ReaderParamDetectorRecordSize, kUnclaimed, kValueRequired,
     [](FamilyDevice&, void* v) -> int32_t {
       writeU32(v, ReaderDetectorRecordSize);
       return ReaderStatusOk;
     }},
    {ReaderParamDetectorReport, kUnclaimed, kValueRequired, [](FamilyDevice& d, void* v) -> int32_t { return d.DetectorQuery(v); }},
    {ReaderParamCalibrationFlag81, kUnclaimed, kValueRequired,
     [](FamilyDevice& d, void* v) -> int32_t {
       writeU32(v, d.calibrationFlag81_);
       return ReaderStatusOk;
     }},
    {ReaderParamWriteMemory, kClaimed, kValueRequired,
     [](FamilyDevice& d, void* v) -> int32_t { return d.AccessMemoryRecord(static_cast<uint8_t*>(v), true); }},
    {ReaderParamReadMemory, kClaimed, kValueRequired,
     [](FamilyDevice& d, void* v) -> int32_t { return d.AccessMemoryRecord(static_cast<uint8_t*>(v), false); }},
    {ReaderParamSetFingerMode, kUnclaimed, kValueRequired,
     [](FamilyDevice& d, void* v) -> int32_t {
       const uint32_t mode = readU32(v);
       // Any other mode is ignored, yet the call still reports Ok.
       if (mode == ReaderFingerModeContact || mode == ReaderFingerModeTwoFrame) d.fingerMode_ = static_cast<int32_t>(mode);
       return ReaderStatusOk;
     }},
    {ReaderParamFingerPresent, kClaimed, kValueRequired,
     [](FamilyDevice& d, void* v) -> int32_t {
       uint8_t present = 0;
       const int32_t r = d.ReadFingerByte(&present, nullptr);
       // present starts at 0, so a failed read reports no finger alongside the failing status.
       writeByte(v, present != 0 ? 1 : 0);
       return r;
     }},
    {ReaderParamGetFrameCount, kUnclaimed, kValueRequired,
     [](FamilyDevice& d, void* v) -> int32_t {
       writeByte(v, static_cast<uint8_t>(d.frameCount_));
       return ReaderStatusOk;
     }},
    {ReaderParamGetOption5, kUnclaimed, kValueRequired,
     [](FamilyDevice& d, void* v) -> int32_t {
       writeByte(v, d.option5_);
       return ReaderStatusOk;
     }},
    {ReaderParamResponseCurve, kUnclaimed, kValueRequired,
     [](FamilyDevice& d, void* v) -> int32_t {
       auto* request = static_cast<uint8_t*>(v);
       // The first word must hold the request's size, two header words plus one u32 per point; the
       // point count follows at offset 4 and the points from offset 8.
       if (readU32(request) != ReaderResponseCurveRequestSize) return ReaderStatusInvalidArgument;
       writeU32(request + 4, ReaderResponseCurvePoints);
       const auto points = BuildResponseCurve(d.responseStored_);
       for (std::size_t i = 0; i < points.size(); ++i) writeU32(request + 8 + 4 * i, points[i]);
       return ReaderStatusOk;
     }},
    {ReaderParamResponseCurveCount, kUnclaimed, kValueRequired,
     [](FamilyDevice&, void* v) -> int32_t {
       writeU32(v, ReaderResponseCurvePoints);
       return ReaderStatusOk;
     }},
};

int32_t FamilyDevice::AccessMemoryRecord(uint8_t* record, bool write) {
  const uint32_t address = readU32(record);
  const uint32_t length = readU32(record + 4);
  // The record's address is turned into an offset from ReaderMemoryRecordBase. Data starts at byte
  // 8 and is written from there or read into there.
  return MapTransportCode(transport_->AccessMemory(address - ReaderMemoryRecordBase, record + 8, length, write));
}

int32_t FamilyDevice::DeviceParameter(uint32_t id, void* value) {
  const auto* const end = std::end(kParameterTable);
  // The table is searched front to back and the first entry with the id wins.
  const auto* const entry =
      std::find_if(std::begin(kParameterTable), end, [id](const ParameterEntry& e) { return e.id == id; });
  const bool known = entry != end;
  // A null value is refused before the lookup result is used and leaves the stored status alone.
  // The one exception is a known entry that allows a null value.
  if (value == nullptr && !(known && entry->valueOptional)) return ReaderStatusInvalidArgument;  // no status is stored
  // An unknown id with a value, unlike the null case above, does store InvalidArgument.
  if (!known) return store(ReaderStatusInvalidArgument);
  int32_t result = ReaderStatusOk;
  if (!entry->claimed) {
    result = entry->handler(*this, value);
  } else {
    const DeviceClaim claim(*this);
    // For claimed entries a failed claim becomes the result and the handler never runs, so
    // handlers may assume the transport is held.
    result = claim.held() ? entry->handler(*this, value) : claim.status();
  }
  // Every call that reaches a handler or a claim is logged with its id and result before that
  // result is stored.
  RIDGEKIT_LOG(Reader, Debug, "parameter %u: status %d", static_cast<unsigned>(id), static_cast<int>(result));
  return store(result);
}

}  // namespace ridgekit::reader
