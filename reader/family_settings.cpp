// The family device's sensor settings: brightness level, exposure and gain, frame
// count, options by type and parameters by id.
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/clock.h"
#include "reader/family_device.h"
#include "reader/status_codes.h"
#include "transport/transport_codes.h"

namespace ridgekit::reader {
namespace {

constexpr int32_t kMaxLevel = 100;
constexpr int32_t kMaxFrameCount = 10;
constexpr int32_t kMinResolution = 508;
constexpr int32_t kMaxResolution = 1000;
constexpr int32_t kMaxReportedWidth = 1400;
constexpr int32_t kMaxReportedHeight = 1000;
constexpr std::size_t kResampleWorkSize = 1400000;
// Reader memory records carry addresses of the host's view, which starts this far into the memory.
constexpr uint32_t kMemoryRecordBase = 8192;
constexpr uint32_t kIdentifierCount = 15;
constexpr uint32_t kDetectorRecordSize = 70375;
constexpr uint32_t kCurveRequestSize = 4 * kResponseCurvePoints + 8;

uint32_t readU32(const void* p) {
  uint32_t v = 0;
  std::memcpy(&v, p, sizeof v);
  return v;
}
void writeU32(void* p, uint32_t v) { std::memcpy(p, &v, sizeof v); }
uint8_t readByte(const void* p) { return *static_cast<const uint8_t*>(p); }
void writeByte(void* p, uint8_t v) { *static_cast<uint8_t*>(p) = v; }

}  // namespace

// --- Device-internal setters ------------------------------------------------------------------

int32_t FamilyDevice::SetSensorExposure(uint32_t value) {
  if (!transport_) return ReaderStatusRequestFailed;
  return MapTransportCode(transport_->WriteExposureRegisters(value, 0));
}

int32_t FamilyDevice::SetSensorGain(uint8_t value) {
  if (!transport_) return ReaderStatusInvalidArgument;
  const int32_t result = MapTransportCode(transport_->WriteGainRegister(value, 0));
  if (result == ReaderStatusOk) config_.gain = value;
  return result;
}

int32_t FamilyDevice::SetFrameCount(uint32_t value) {
  frameCount_ = value <= static_cast<uint32_t>(kMaxFrameCount) ? static_cast<int32_t>(value) : kMaxFrameCount;
  return ReaderStatusOk;
}

int32_t FamilyDevice::MeasureFrameTime(uint32_t* elapsedMs) {
  const uint32_t t0 = platform::tickCount();
  const int32_t result = MapTransportCode(transport_->ReadImage(rawBuffer_.data(), config_.rawSize, false));
  *elapsedMs = platform::tickCount() - t0;
  return result;
}

// --- Public setters ---------------------------------------------------------------------------

int32_t FamilyDevice::SetLevel(int32_t level) {
  // Levels index the 101-entry exposure table.
  if (level < 0 || level > kMaxLevel) return store(ReaderStatusInvalidArgument);
  const int32_t claim = ClaimDevice();
  if (claim != ReaderStatusOk) return store(claim);
  const int32_t result = ApplyLevel(level, true);
  ReleaseDevice();
  return store(result);
}

int32_t FamilyDevice::SetExposure(uint32_t value, uint32_t) {
  const int32_t claim = ClaimDevice();
  if (claim != ReaderStatusOk) return store(claim);
  const int32_t result = SetExposure(value);
  ReleaseDevice();
  return store(result);
}

int32_t FamilyDevice::SetGain(int32_t gain) {
  const int32_t claim = ClaimDevice();
  if (claim != ReaderStatusOk) return store(claim);
  const int32_t result = SetSensorGain(static_cast<uint8_t>(gain));
  ReleaseDevice();
  return store(result);
}

int32_t FamilyDevice::SetSensorActive(int32_t on) {
  const int32_t claim = ClaimDevice();
  if (claim != ReaderStatusOk) return store(claim);
  const int32_t result = SetSensorActive(on != 0);
  ReleaseDevice();
  return store(result);
}

int32_t FamilyDevice::SendCommand20() {
  if (!transport_) return store(ReaderStatusRequestFailed);
  const int32_t claim = ClaimDevice();
  if (claim != ReaderStatusOk) return store(claim);
  const int32_t result = MapTransportCode(transport_->SendCommand20());
  ReleaseDevice();
  return store(result);
}

// --- Resolutions: this family delivers only its one output size -------------------------------

int32_t FamilyDevice::ReportSizeForResolution(int32_t, int32_t*, int32_t*) { return notSupported(); }

int32_t FamilyDevice::GetImageAtResolution(int32_t dotsPerInch, int32_t bufferSize, uint8_t* buffer) {
  if (dotsPerInch < kMinResolution || dotsPerInch > kMaxResolution) return store(ReaderStatusInvalidArgument);
  int32_t w = 0;
  int32_t h = 0;
  ReportSizeForResolution(dotsPerInch, &w, &h);
  if (static_cast<int64_t>(bufferSize) < static_cast<int64_t>(w) * h || w > kMaxReportedWidth ||
      h > kMaxReportedHeight) {
    return store(ReaderStatusInvalidArgument);
  }
  const int32_t claim = ClaimDevice();
  if (claim != ReaderStatusOk) return store(claim);
  std::vector<uint8_t> work(kResampleWorkSize);
  const int32_t result = ResampleImage(w, h, bufferSize, work.data());
  if (result == ReaderStatusOk && buffer != nullptr) {
    for (int32_t i = 0; i < w * h; ++i) buffer[i] = static_cast<uint8_t>(255 - work[static_cast<std::size_t>(i)]);
  }
  ReleaseDevice();
  return store(result);
}

// This family delivers its one output size only; it has no resampling.
int32_t FamilyDevice::ResampleImage(int32_t, int32_t, int32_t, uint8_t*) { return ReaderStatusNotSupported; }

int32_t FamilyDevice::ResolutionOperation(int32_t dotsPerInch, intptr_t, intptr_t) {
  if (dotsPerInch < kMinResolution || dotsPerInch > kMaxResolution) {
    return store(ReaderStatusResolutionOutOfRange);
  }
  return notSupported();
}

// --- Options by type --------------------------------------------------------------------------

void FamilyDevice::SetOption(uint8_t type, uint8_t value) {
  switch (type) {
    case 0:
      store(SetFrameCount(value));
      return;
    case 1:
      DeviceParameter(1, &value);
      return;
    case 2:
    case 3:
    case 4:
      store(ReaderStatusOptionIgnored);
      return;
    case 5:
      option5_ = value != 0 ? 1 : 0;
      store(ReaderStatusOk);
      return;
    case 6:
    case 20: {
      // Pause the worker and take the reader, without looking for a reset meanwhile.
      if (worker_->PauseWorker() != ReaderStatusOk) {
        store(ReaderStatusFailed);
        return;
      }
      int32_t result = BeginAccess();
      if (result == ReaderStatusOk) {
        if (type == 6) {
          result = SwitchOption6Mode(value != 0);
          if (result == ReaderStatusOk) option6_ = value != 0 ? 1 : 0;
        } else {
          result = ReaderStatusNotSupported;  // this family has no option 20
        }
        EndAccess();
      }
      worker_->ResumeWorker();
      store(result);
      return;
    }
    case 7:
      store(ReaderStatusNotSupported);  // this family has no option 7
      return;
    case 8:
      store(SetFrameCount(static_cast<uint32_t>(frameCount_)));
      return;
    default:
      store(ReaderStatusInvalidArgument);
      return;
  }
}

uint8_t FamilyDevice::GetOption(uint8_t type) {
  switch (type) {
    case 0:
      return static_cast<uint8_t>(frameCount_);
    case 1:
      return correctGeometry_;
    case 5:
      return option5_;
    case 6:
      return option6_;
    default:
      return 255;
  }
}

// --- Parameters by id -------------------------------------------------------------------------

int32_t FamilyDevice::DeviceParameter(uint32_t id, void* value) {
  if (value == nullptr && id != 109) return ReaderStatusInvalidArgument;  // no status is stored

  // Runs a step between ClaimDevice and ReleaseDevice; a claim failure is the result.
  const auto claimed = [this](auto&& step) -> int32_t {
    const int32_t claim = ClaimDevice();
    if (claim != ReaderStatusOk) return claim;
    const int32_t result = step();
    ReleaseDevice();
    return result;
  };

  int32_t result = ReaderStatusOk;
  switch (id) {
    case 1:
      correctGeometry_ = readByte(value);
      break;
    case 2:
      result = SetFrameCount(readByte(value));
      break;
    case 5:
      option5_ = readByte(value) != 0 ? 1 : 0;
      break;
    case 100: {
      const auto* record = static_cast<const uint8_t*>(value);
      const uint32_t count = readU32(record);
      result = claimed([&] {
        int32_t last = transport::kTransportOk;
        for (uint32_t i = 0; i < count; ++i) {
          const int32_t r = transport_->WriteSensorRegister(record[4 + 2 * i], record[5 + 2 * i]);
          if (r != transport::kTransportOk) last = r;
        }
        return MapTransportCode(last);
      });
      break;
    }
    case 101:
      result = claimed([&] {
        uint32_t elapsed = 0;
        const int32_t r = MeasureFrameTime(&elapsed);
        writeU32(value, elapsed);
        return r;
      });
      break;
    case 102:
      writeU32(value, kIdentifierCount);
      break;
    case 103:
      result = claimed([&] { return MapTransportCode(transport_->ReadIdentifier(static_cast<char*>(value))); });
      break;
    case 104:
      result = claimed([&] { return MapTransportCode(transport_->AccessIdentifier(static_cast<char*>(value), true)); });
      break;
    case 105: {
      const uint32_t exposure = readU32(value);
      result = claimed([&] {
        const int32_t r = SetSensorExposure(exposure);
        if (r == ReaderStatusOk) config_.exposure = exposure;
        return r;
      });
      break;
    }
    case 106: {
      uint8_t bytes[4];
      std::memcpy(bytes, value, 4);
      result = claimed([&] { return MapTransportCode(transport_->SetParameter(bytes)); });
      break;
    }
    case 107:
      result = claimed([&] {
        uint32_t word = 0;
        const int32_t r = MapTransportCode(transport_->GetParameter(&word));
        if (r == ReaderStatusOk) writeU32(value, word);
        return r;
      });
      break;
    case 108:
      result = claimed([&] {
        uint32_t word = 0;
        const int32_t r = MapTransportCode(transport_->AccessWordAt1C00(&word, false));
        if (r == ReaderStatusOk) writeU32(value, word);
        return r;
      });
      break;
    case 109:
      result = claimed([&] { return MapTransportCode(transport_->AccessWordAt1C00(&statusBytes_, false)); });
      break;
    case 110: {
      const uint8_t on = readByte(value);
      autoGain_ = on != 0 ? 1 : 0;
      if (on == 0) result = claimed([&] { return SetSensorGain(static_cast<uint8_t>(gainLow_)); });
      break;
    }
    case 111:
    case 112:
      // The device never makes a diagnostics block: there is nothing to report.
      result = ReaderStatusNotSupported;
      break;
    case 113:
      gainHigh_ = readByte(value);
      gainRamp_ = BuildGainRamp(gainLow_, gainHigh_);
      break;
    case 114:
      gainLow_ = readByte(value);
      gainRamp_ = BuildGainRamp(gainLow_, gainHigh_);
      break;
    case 115:
      writeByte(value, static_cast<uint8_t>(gainHigh_));
      break;
    case 116:
      writeByte(value, static_cast<uint8_t>(gainLow_));
      break;
    case 117:
      flag117_ = readByte(value) != 0 ? 1 : 0;
      break;
    case 118: {
      // Forgets the cached calibration record, so the next open reads it from the reader:
      // 0 when no cache file is left, 1 when it could not be removed.
      const std::string path = CalibrationCachePath();
      std::error_code ec;
      if (!path.empty()) std::filesystem::remove(path, ec);
      writeU32(value, !path.empty() && std::filesystem::exists(path, ec) ? 1u : 0u);
      break;
    }
    case 119:
      result = SendCommand20();
      break;
    case 200:
      writeU32(value, kDetectorRecordSize);
      break;
    case 201:
      result = DetectorQuery(value);
      break;
    case 202:
      writeU32(value, calibrationFlag81_);
      break;
    case 220:
    case 221: {
      if (!transport_) {
        result = ReaderStatusRequestFailed;
        break;
      }
      auto* record = static_cast<uint8_t*>(value);
      const uint32_t address = readU32(record);
      const uint32_t length = readU32(record + 4);
      result = claimed([&] {
        return MapTransportCode(transport_->AccessMemory(address - kMemoryRecordBase, record + 8, length, id == 220));
      });
      break;
    }
    case 222: {
      const uint32_t mode = readU32(value);
      if (mode == 1 || mode == 2) fingerMode_ = static_cast<int32_t>(mode);
      break;
    }
    case 232:
      result = claimed([&] {
        uint8_t present = 0;
        const int32_t r = ReadFingerByte(&present, nullptr);
        writeByte(value, present != 0 ? 1 : 0);
        return r;
      });
      break;
    case 0x80000002:
      writeByte(value, static_cast<uint8_t>(frameCount_));
      break;
    case 0x80000005:
      writeByte(value, option5_);
      break;
    case 0x80000006: {
      auto* request = static_cast<uint8_t*>(value);
      if (readU32(request) != kCurveRequestSize) {
        result = ReaderStatusInvalidArgument;
        break;
      }
      writeU32(request + 4, kResponseCurvePoints);
      const auto points = BuildResponseCurve(responseStored_);
      for (std::size_t i = 0; i < points.size(); ++i) writeU32(request + 8 + 4 * i, points[i]);
      break;
    }
    case 0x80000007:
      writeU32(value, kResponseCurvePoints);
      break;
    default:
      result = ReaderStatusInvalidArgument;
      break;
  }
  return store(result);
}

}  // namespace ridgekit::reader
