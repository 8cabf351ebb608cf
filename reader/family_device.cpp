/*
 * Implements the reader family's device. Open claims the reader and initialises it: default sensor
 * registers and release fixes, the calibration record and its maps, a measured frame time that
 * sets the exposure table, the gain ramp, the finger detector and a new capture pipeline, then the
 * calibrated window and the saved level and option. Close stops the finger-event worker, switches
 * the sensor off, closes the transport and saves those settings again. config_ holds the frame
 * geometry, gain and level that the other operations report and capture with.
 */
#include "reader/family_device.h"

#include <cstring>
#include <new>

#include "base/log.h"
#include "reader/default_registers.h"
#include "reader/enumeration.h"
#include "reader/sensor_window.h"
#include "reader/settings_file.h"
#include "reader/status_codes.h"
#include "transport/transport_codes.h"

namespace ridgekit::reader {
namespace {
// The family's sensor answers at this bus address, and its driver moves image data in blocks of this size.
constexpr uint32_t kSensorBusAddress = 55;
constexpr uint32_t kBlockSize = 76800;
// Raw frame buffers get this much room beyond the frame: image reads round up to 512 bytes.
constexpr std::size_t kRawSpare = 1024;
// The window the default registers describe, before the calibration moves it.
constexpr int32_t kDefaultWindowX = 100;
constexpr int32_t kDefaultWindowY = 200;
// The level whose exposure the initialisation uses at least, and the two-frame check uses.
constexpr int32_t kMiddleLevel = 50;
}  // namespace

FamilyDevice::FamilyDevice(std::unique_ptr<transport::DeviceTransport> transport,
                           const transport::TransportDescription& d)
    : ReaderDevice(std::move(transport), d) {
  if (transport_) {
    transport_->SetSensorBusAddress(&kSensorBusAddress);
    transport_->SetBlockSize(&kBlockSize);
  }
  SetConfig(DeviceConfig{});
  fingerDetector_ = std::make_unique<detect::FingerDetector>();
}

FamilyDevice::~FamilyDevice() {
  // The worker polls through this object: it stops before anything of it goes. The
  // close steps are best effort here: a destructor cannot report, and must not throw
  // (saving the settings file allocates).
  try {
    CloseSteps();
  } catch (...) {
  }
  // Runs even when CloseSteps threw, and inside the body, so before any member the worker reads is
  // destroyed.
  worker_->StopWorker();
}

void FamilyDevice::SetConfig(const DeviceConfig& config) {
  config_ = config;
  config_.rawSize = config_.rawWidth * config_.rawHeight;
  // rawSize is always derived here, never taken from the caller; e.g. 1400 x 1000 gives a zeroed
  // buffer of 1,401,024 bytes.
  rawBuffer_.assign(static_cast<std::size_t>(config_.rawSize) + kRawSpare, 0);
}

// --- Open, initialisation, close --------------------------------------------------------------

int32_t FamilyDevice::Open(int32_t, int32_t) {
  if (!transport_) return store(ReaderStatusRequestFailed);
  const bool framework = transport_->IsFrameworkTransport();
  // Only the low 16 bits of the description's index are passed.
  int32_t result =
      MapTransportCode(transport_->OpenReader(static_cast<uint16_t>(description_.index & 0xFFFFu), framework));
  // The framework's open keeps its claim; it is given back at the end, also when an
  // exception leaves the open, but not after a refused device claim closed the reader.
  struct KeptClaim {
    transport::DeviceTransport* transport;
    // This destructor also runs while an exception unwinds, so a throwing release is swallowed
    // rather than ending the program.
    ~KeptClaim() {
      if (transport == nullptr) return;
      try {
        transport->Release();
      } catch (...) {
      }
    }
  } kept{framework ? transport_.get() : nullptr};
  if (result == ReaderStatusOk) {
    {
      DeviceClaim claim(*this);
      if (!claim.held()) {
        transport_->CloseReader();
        kept.transport = nullptr;
        return store(claim.status());
      }
      result = Initialise();
    }
    // The claim is given back (above) before a failed reader is closed: released on a
    // closed node it would stay counted, and the next open would skip the driver's claim.
    if (result != ReaderStatusOk) transport_->CloseReader();
  }
  if (result != ReaderStatusOk) RIDGEKIT_LOG(Reader, Warn, "open: status %d", static_cast<int>(result));
  return store(result);
}

// The identity and description are read again first, since Initialise uses the identifier for the
// calibration record and the release number for the register fixes.
int32_t FamilyDevice::RedescribeAndInitialise() {
  transport_->RefreshIdentity();
  transport_->Describe(&description_);
  return Initialise();
}

int32_t FamilyDevice::Initialise() {
  const int32_t defaults = LoadDefaultRegisters();
  // The release writes come after the defaults, which they partly override (vertical blanking to
  // 32 lines), and run even when a default write failed.
  WriteReleaseRegisters();
  if (defaults != ReaderStatusOk) {
    RIDGEKIT_LOG(Reader, Warn, "initialise: the default registers failed (status %d)", static_cast<int>(defaults));
    return defaults;
  }
  // Passing the worker's own record refreshes what the worker keeps.
  GetReaderInfo(ReaderInfoTypeReaderInfo, &worker().info());

  if (LoadCalibrationAndBuildMaps() != ReaderStatusOk) {
    RIDGEKIT_LOG(Reader, Error, "initialise: the calibration record could not be read from the reader");
    return ReaderStatusFailed;
  }
  // config_ takes the calibrated window and frame before ApplyCalibration, whose exposure table is
  // built from config_.baseExposure.
  config_.windowX = calibration_.windowX;
  config_.windowY = calibration_.windowY;
  config_.rawWidth = calibration_.rawWidth;
  config_.rawHeight = calibration_.rawHeight;
  config_.rawSize = config_.rawWidth * config_.rawHeight;
  config_.baseExposure = calibration_.baseExposure;
  rawBuffer_.assign(static_cast<std::size_t>(config_.rawSize) + kRawSpare, 0);
  calibrationFlag81_ = calibration_.flag81 ? 1 : 0;

  int32_t result = ApplyCalibration();
  if (result != ReaderStatusOk) {
    RIDGEKIT_LOG(Reader, Warn, "initialise: applying the calibration gave status %d", static_cast<int>(result));
    return result;
  }
  result = ApplyCalibratedWindow();
  if (result != ReaderStatusOk) {
    RIDGEKIT_LOG(Reader, Warn, "initialise: the calibrated window failed (status %d)", static_cast<int>(result));
    return result;
  }
  // The saved level and option are loaded only after both steps succeed; an earlier failure leaves
  // the file unloaded, so Close will not save over it.
  LoadSettingsFile();
  RIDGEKIT_LOG(Reader, Info,
               "initialise: window %d,%d raw %dx%d, frame time %u ms, gain %d, level %d, option5 %u, frame count %d",
               static_cast<int>(config_.windowX), static_cast<int>(config_.windowY), static_cast<int>(config_.rawWidth),
               static_cast<int>(config_.rawHeight), static_cast<unsigned>(frameTimeMs_), static_cast<int>(config_.gain),
               static_cast<int>(config_.brightnessLevel), static_cast<unsigned>(option5_),
               static_cast<int>(frameCount_));

  // brightnessLevel must be within 0..100 here, the table's index range. For the family pair the
  // table falls as the level rises, so e is at most level 50's exposure; e.g. level 30 uses level
  // 50's value, level 70 its own.
  const int32_t level = config_.brightnessLevel >= kMiddleLevel ? config_.brightnessLevel : kMiddleLevel;
  const uint32_t e = exposureTable_[static_cast<std::size_t>(level)];
  ApplyLevel(config_.brightnessLevel, false);
  SetSensorGain(static_cast<uint8_t>(config_.gain));
  // These writes follow ApplyLevel and SetSensorGain, so they are the last exposure and gain sent
  // during initialisation.
  transport_->WriteExposureRegisters(e, 1);
  transport_->WriteGainRegister(static_cast<uint32_t>(config_.gain), 1);

  // The detector is made once and kept across later initialisations, so it keeps the window, frame
  // size and middle-level exposure of the first one.
  if (!softwareDetector_) {
    softwareDetector_ =
        std::make_unique<detect::TwoFrameDetector>(transport_.get(), config_.windowX, config_.windowY, config_.rawWidth,
                                                   config_.rawHeight, exposureTable_[kMiddleLevel]);
  }
  uint8_t reset = 0;
  transport_->PollResetFlag(&reset);
  return ReaderStatusOk;
}

int32_t FamilyDevice::LoadDefaultRegisters() {
  int32_t result = transport::kTransportOk;
  // A failing write doesn't stop the loop: every register is sent and the last failure seen is
  // reported.
  for (const RegisterPair& pair : kDefaultRegisters) {
    const int32_t r = transport_->WriteSensorRegister(pair.address, pair.value);
    if (r != transport::kTransportOk) result = r;
  }
  // The window is first set at the default registers' position with the current raw size;
  // ApplyCalibratedWindow moves it later.
  const int32_t window = SetSensorWindow(kDefaultWindowX, kDefaultWindowY, config_.rawWidth, config_.rawHeight);
  if (window != ReaderStatusOk) result = window;
  const int32_t apply = transport_->ApplySettings();
  if (apply != transport::kTransportOk) result = apply;
  return MapTransportCode(result);
}

void FamilyDevice::WriteReleaseRegisters() {
  // Readers for which IsRevision3 holds and releases below 0x1000 get no extra writes; release
  // 0x1000 gets only the page-0 blanking change; e.g. 0x1002 also gets the writes to 0xF7, 0xF8
  // and 0xFA.
  if (transport_->IsRevision3()) return;
  const uint32_t release = description_.releaseNumber;
  if (release < 0x1000) return;
  // Page 0 is selected again because the default set ends on page 3.
  transport_->WriteSensorRegister(0xFE, 0x00);
  transport_->WriteSensorRegister(0x08, 0x20);
  if (release == 0x1000) return;
  transport_->WriteSensorRegister(0xF7, 0x1D);
  transport_->WriteSensorRegister(0xF8, 0x82);
  transport_->WriteSensorRegister(0xFA, 0x30);
}

int32_t FamilyDevice::SetSensorWindow(int32_t x, int32_t y, int32_t width, int32_t height) {
  return MapTransportCode(WriteSensorWindow(*transport_, x, y, width, height));
}

int32_t FamilyDevice::ApplyCalibratedWindow() {
  const int32_t window = SetSensorWindow(config_.windowX, config_.windowY, config_.rawWidth, config_.rawHeight);
  if (window != ReaderStatusOk) return window;
  return MapTransportCode(transport_->ApplySettings());
}

// Loads the reader's calibration record and builds the geometry map and the shading
// image from it, filling calibration_.
int32_t FamilyDevice::LoadCalibrationAndBuildMaps() {
  // The calibration object is made once and reused; the post-process flag is set before
  // Initialise, which keeps it across the map rebuild.
  if (!deviceCalibration_) deviceCalibration_ = std::make_unique<DeviceCalibration>(*transport_);
  deviceCalibration_->setPostProcess(postProcess_ != 0);
  if (!deviceCalibration_->Initialise(Identifier())) return ReaderStatusFailed;
  const DecodedCalibration& c = deviceCalibration_->calibration();
  calibration_ =
      CalibrationValues{c.windowX, c.windowY, c.rawWidth, c.rawHeight, c.baseExposure, c.calibratedGain, c.flag81()};
  return ReaderStatusOk;
}

std::string FamilyDevice::Identifier() const {
  return std::string(description_.identifier, strnlen(description_.identifier, transport::kIdentifierLength));
}

std::string FamilyDevice::CalibrationCachePath() const { return calibrationCachePath(Identifier(), false); }

// Calibrates or loads the finger detector for this reader; the frame count is its sensitivity.
int32_t FamilyDevice::InitialiseFingerDetector() {
  if (!fingerDetector_) return ReaderStatusOk;
  return fingerDetector_->InitialiseDetector(this, deviceType_, sensorKind_, config_.outWidth, config_.outHeight,
                                             frameCount_, Identifier());
}

int32_t FamilyDevice::ApplyCalibration() {
  // A calibrated gain below 64, the default registers' unity, is ignored and the configured gain
  // stays; e.g. 80 becomes both the gain and the ramp's low end.
  if (calibration_.calibratedGain >= 64) {
    config_.gain = static_cast<int32_t>(calibration_.calibratedGain);
    gainLow_ = config_.gain;
  }
  gainRamp_ = BuildGainRamp(gainLow_, gainHigh_);
  const int32_t table = BuildExposureTableStep();
  // A failed table step returns before the detector and pipeline, so any earlier pipeline stays in
  // place.
  if (table != ReaderStatusOk) return table;
  const int32_t detector = InitialiseFingerDetector();
  if (detector != ReaderStatusOk) return detector;
  // The pipeline works with the detector prepared just now (or without one when memory ran out).
  pipeline_ = std::make_unique<CapturePipeline>(fingerDetector_.get(), static_cast<detect::SensorControl&>(*this));
  return ReaderStatusOk;
}

int32_t FamilyDevice::BuildExposureTableStep() {
  const int32_t start = SetSensorExposure(StartExposure(deviceType_, sensorKind_));
  if (start != ReaderStatusOk) {
    frameTimeMs_ = 0;
    return start;
  }
  // Releases whose bits 12..15 equal 3 skip the measurement; e.g. 0x3012 uses 60 ms, below 115 ms,
  // so the table centres on the base exposure with the fast ratios.
  uint32_t t = 60;  // readers of the third revision read a frame in this time
  if ((description_.releaseNumber & 0xF000u) != 0x3000u) {
    const int32_t measured = MeasureFrameTime(&t);
    if (measured != ReaderStatusOk) {
      // On a failed measurement the table stays as it was and frameTimeMs_ takes whatever t holds.
      frameTimeMs_ = t;
      return measured;
    }
  }
  exposureTable_ = BuildExposureTable(deviceType_, sensorKind_, t, config_.baseExposure);
  frameTimeMs_ = t;
  return ReaderStatusOk;
}

void FamilyDevice::LoadSettingsFile() {
  const ReaderSettings s = ReadSettingsFile();
  option5_ = s.option5;
  config_.brightnessLevel = s.brightnessLevel;
  settingsLoaded_ = true;
}

void FamilyDevice::SaveSettingsFile() {
  if (!settingsLoaded_) return;
  WriteSettingsFile(ReaderSettings{config_.brightnessLevel, option5_});
}

int32_t FamilyDevice::CloseSteps() {
  // The worker stops first: it must not poll the reader while the sensor is switched off.
  worker_->StopWorker();
  // The close steps run to the end whatever fails; the result is the transport close's alone, and
  // the settings are saved after the reader is closed.
  SetSensorActive(false);
  EndAccess();
  const int32_t result = transport_ ? MapTransportCode(transport_->CloseReader()) : ReaderStatusRequestFailed;
  SaveSettingsFile();
  return result;
}

int32_t FamilyDevice::Close() {
  const int32_t result = CloseSteps();
  RIDGEKIT_LOG(Reader, Info, "close: status %d", static_cast<int>(result));
  return store(result);
}

// --- Information -------------------------------------------------------------------------------

int32_t FamilyDevice::GetProperties(ReaderProperties* out) {
  if (out != nullptr) {
    *out = ReaderProperties{
        AnyReaderIndex,        0, config_.outWidth,       config_.outHeight, config_.value16, config_.brightnessLevel,
        description_.vendorId, 0, description_.productId, config_.gain};
  }
  return store(ReaderStatusOk);
}

int32_t FamilyDevice::GetReaderInfo(int32_t type, void* record) {
  const WorkerPause pause(*worker_);
  // The worker is paused for the read; when it cannot be paused nothing is read.
  if (!pause.held()) return store(ReaderStatusFailed);
  int32_t result = ReaderStatusOk;
  if (record != nullptr && type == ReaderInfoTypeProperties) {
    const ReaderProperties props{
        AnyReaderIndex,        0, config_.outWidth,       config_.outHeight, config_.value16, config_.brightnessLevel,
        description_.vendorId, 0, description_.productId, config_.gain};
    std::memcpy(record, &props, sizeof props);
  } else if (record != nullptr && type == ReaderInfoTypeReaderInfo) {
    ReaderInfo info{};
    info.index = description_.index;
    std::memcpy(info.identifier, description_.identifier, sizeof info.identifier);
    info.zero = 0;
    const int32_t words[6] = {AnyReaderIndex,         0, config_.outWidth, config_.outHeight, config_.value16,
                              config_.brightnessLevel};
    std::memcpy(info.properties, words, sizeof words);
    info.gain = config_.gain;
    info.resolution = config_.resolution;
    info.releaseNumber = description_.releaseNumber;
    ReaderInfo& kept = worker().info();
    // When the caller passed the worker's own record, the assignment below fills it, so the copy
    // is skipped.
    if (record != &kept) std::memcpy(record, &info, sizeof info);
    kept = info;
  } else {
    // Any other type, or a null record, gives InvalidArgument.
    result = ReaderStatusInvalidArgument;
  }
  return store(result);
}

int32_t FamilyDevice::Enumerate(int32_t* count, const DeviceInfo** list) {
  int32_t found = 0;
  {
    // Enumerating probes every index, this reader's too: it runs while the device is
    // claimed, or unclaimed when the claim cannot be had.
    const DeviceClaim claim(*this);
    found = RunEnumeration();
  }
  // Either output may be null; the status is 0 however many readers were found.
  if (count != nullptr) *count = found;
  if (list != nullptr) *list = EnumerationList();
  return store(ReaderStatusOk);
}

int32_t FamilyDevice::CommitSettings() {
  const DeviceClaim claim(*this);
  if (!claim.held()) return store(claim.status());
  return store(MapTransportCode(transport_->ApplySettings()));
}

// --- Finger events ----------------------------------------------------------------------------

int32_t FamilyDevice::SetCallback(int32_t kind, ReaderCallback function, void* userData) {
  if (kind == ReaderCallbackFinger) {
    // The finger callback goes to the worker; the progress pair is read by MakeCaptureRequest, so
    // it applies from the next capture on.
    worker_->SetCallback(function, userData);
  } else if (kind == ReaderCallbackProgress) {
    progressCallback_ = function;
    progressUserData_ = userData;
  } else {
    return store(ReaderStatusFailed);
  }
  return store(ReaderStatusOk);
}

int32_t FamilyDevice::StartFingerEvents(int32_t start, void* window, intptr_t) {
  // A non-zero start starts the worker with the window, which may be null for callback delivery;
  // zero stops it.
  const int32_t result = start != 0 ? worker_->Start(window) : worker_->StopWorker();
  RIDGEKIT_LOG(Reader, Info, "finger events %s%s: status %d", start != 0 ? "started" : "stopped",
               start != 0 ? (window != nullptr ? " (window messages)" : " (callback)") : "", static_cast<int>(result));
  return store(result);
}

bool FamilyDevice::PollFingerChange(int32_t* state, const std::atomic<bool>& keepRunning) {
  if (!transport_) return false;
  uint8_t byte = 0;
  // The read's status is not checked: byte starts at 0, so a read that leaves it untouched counts
  // as no finger.
  ReadFingerByte(&byte, &keepRunning);
  // Only a change from the last byte seen is reported and logged; state is set from the byte
  // either way.
  const bool changed = byte != lastFingerState_;
  if (changed) {
    lastFingerState_ = byte;
    RIDGEKIT_LOG(Reader, Debug, "finger events: finger %s", byte != 0 ? "placed" : "lifted");
  }
  *state = byte != 0 ? 1 : 0;
  return changed;
}

int32_t FamilyDevice::ReadFingerByte(uint8_t* present, const std::atomic<bool>* keepRunning) {
  // Two-frame mode asks the software detector, which exists only after an initialisation has run
  // to its end; other modes read the reader's contact byte.
  if (fingerMode_ == ReaderFingerModeTwoFrame) {
    if (!softwareDetector_) return ReaderStatusFailed;
    return softwareDetector_->CheckPresence(present, keepRunning) == 0 ? ReaderStatusOk : ReaderStatusFailed;
  }
  return MapTransportCode(transport_->ReadFingerContact(present));
}

std::unique_ptr<ReaderDevice> CreateReaderDevice(std::unique_ptr<transport::DeviceTransport> transport,
                                                 const transport::TransportDescription& description) {
  // Memory shortage while the device is made is this factory's documented "no device".
  try {
    // Only allocation failure is turned into null; other exceptions from construction propagate.
    return std::make_unique<FamilyDevice>(std::move(transport), description);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace ridgekit::reader
