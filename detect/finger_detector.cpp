// FingerDetector: creation, initialisation at open, the level, and the detector file.
#include "detect/finger_detector.h"

#include <cstdio>
#include <memory>
#include <new>

#include "base/log.h"
#include "detect/calibration_steps.h"
#include "detect/detector_constants.h"
#include "detect/detector_record.h"
#include "detect/detector_status.h"
#include "platform/files.h"
#include "platform/folders.h"

namespace ridgekit::detect {
namespace {

// Suffix of the detector file after the reader's identifier; says what the file holds.
constexpr const char* kDetectorFileSuffix = "_detector.bin";
constexpr std::size_t kNameLimit = 63;             // characters of the name text used in the file name
constexpr int64_t kMaxFrameBytes = 4096LL * 4096;  // larger than any frame of the family

}  // namespace

FingerDetector::FingerDetector() {
  try {
    state_ = std::make_unique<DetectorState>();
    ResetDetector(*state_);
  } catch (const std::bad_alloc&) {
    state_.reset();
  }
}

FingerDetector::~FingerDetector() = default;

int32_t FingerDetector::InitialiseDetector(SensorControl* control, int32_t deviceType, int32_t sensorKind,
                                           int32_t frameWidth, int32_t frameHeight, int32_t level,
                                           const std::string& name) {
  if (!state_) return kDetectorNoMemory;
  if (control == nullptr) return kDetectorNoControl;
  control_ = control;
  deviceType_ = deviceType;
  sensorKind_ = sensorKind;

  if (level < 2) {
    RIDGEKIT_LOG(Detect, Info, "detector: level %d, no finger-area check (uncalibrated)", static_cast<int>(level));
    // Records the parameters and leaves the detector uncalibrated: one frame per step needs no check.
    Calibrate(deviceType, sensorKind, frameWidth, frameHeight, level, DefaultBrightness(deviceType, sensorKind),
              nullptr);
    return kDetectorOk;
  }

  const int64_t bytes = static_cast<int64_t>(frameWidth) * frameHeight;
  if (frameWidth <= 0 || frameHeight <= 0 || bytes > kMaxFrameBytes) return kDetectorNoMemory;
  try {
    // A buffer of another size (the device's frame size changed) counts as missing.
    if (checkBuffer_.size() != static_cast<std::size_t>(bytes)) checkBuffer_.assign(static_cast<std::size_t>(bytes), 0);
    if (calibrationBuffer_.size() != static_cast<std::size_t>(bytes))
      calibrationBuffer_.assign(static_cast<std::size_t>(bytes), 0);
  } catch (const std::bad_alloc&) {
    checkBuffer_.clear();
    calibrationBuffer_.clear();
    return kDetectorNoMemory;
  }

  // A calibration for another frame size or device would judge the new frames at the wrong
  // places (and outside the new buffers): it is made again.
  const DetectorState& s = *state_;
  const bool sameDevice = s.deviceType == deviceType && s.sensorKind == sensorKind && s.frameWidth == frameWidth &&
                          s.frameHeight == frameHeight;
  if (s.calibrated && sameDevice) return SetDetectorLevel(level) != kDetectorOk ? kCalibrationFailed : kDetectorOk;
  state_->calibrated = false;

  // The name comes from the reader: the safe name helper keeps it inside the folder.
  const std::string folder = platform::folderPath(platform::Folder::CommonDocuments, true);
  filePath_.clear();
  if (!folder.empty()) {
    filePath_ = folder + platform::kPathSeparator + platform::safeFileNamePart(name.substr(0, kNameLimit)) +
                kDetectorFileSuffix;
  }

  if (!filePath_.empty()) {
    // A record that cannot be used is removed; a good calibration below writes a new one.
    const int32_t read = ReadDetectorFile(deviceType, sensorKind, frameWidth, frameHeight, level);
    if (read == kDetectorOk) {
      RIDGEKIT_LOG(Detect, Info, "detector: calibration loaded from %s", filePath_.c_str());
      return kDetectorOk;
    }
    RIDGEKIT_LOG(Detect, Info, "detector: %s not used (status %d); calibrating from frames", filePath_.c_str(),
                 static_cast<int>(read));
    std::remove(filePath_.c_str());
  }

  const int32_t result = CalibrateFromFrames(deviceType, sensorKind, frameWidth, frameHeight, level);
  RIDGEKIT_LOG(Detect, Info, "detector: calibration from frames: status %d, brightness %d, finger width %d",
               static_cast<int>(result), static_cast<int>(state_->brightness), static_cast<int>(state_->fingerWidth));
  if (result != kDetectorOk) return result;
  if (!filePath_.empty()) {
    const auto record = std::make_unique<DetectorRecord>();  // zeroed
    // The device adds its own data to the record; a file that cannot be written only costs a
    // calibration at the next open.
    if (control_->FillDetectorRecord(record->data()) == 0)
      platform::writeFileAtomically(filePath_, record->data(), record->size());
  }
  return kDetectorOk;
}

int32_t FingerDetector::SetDetectorLevel(int32_t level) {
  if (!state_ || !state_->calibrated) return kNotCalibrated;
  state_->level = level;
  BuildMask(*state_, state_->fingerWidth, state_->windowCentre, state_->windowRow, level);
  state_->qualityThreshold = LevelThreshold(*state_, state_->fingerWidth, level);
  return kDetectorOk;
}

int32_t FingerDetector::SaveDetectorRecord(uint8_t* record) const {
  if (record == nullptr) return kRecordMismatch;
  if (!state_) return kDetectorNoMemory;
  WriteDetectorRecord(*state_, record);
  return kDetectorOk;
}

int32_t FingerDetector::ReadDetectorFile(int32_t deviceType, int32_t sensorKind, int32_t frameWidth,
                                         int32_t frameHeight, int32_t level) {
  const auto content = platform::readWholeFile(filePath_);
  if (!content) return kDetectorFileUnreadable;
  // A file of any other length is no record of ours (short, cut off or padded).
  if (content->size() != kDetectorRecordSize) return kRecordMismatch;
  const uint8_t* record = content->data();
  if (RecordI32(record, record_offset::kDeviceType) != deviceType) return kRecordMismatch;
  const int32_t loaded = LoadDetectorRecord(sensorKind, frameWidth, frameHeight, level, record);
  return loaded <= kCalibratedStrongStep ? kDetectorOk : kCalibrationFailed;
}

int32_t FingerDetector::LoadDetectorRecord(int32_t sensorKind, int32_t frameWidth, int32_t frameHeight, int32_t level,
                                           const uint8_t* record) {
  namespace o = record_offset;
  if (!state_) return kDetectorNoMemory;
  if (record == nullptr) return kRecordMismatch;
  if (RecordI32(record, o::kSensorKind) != sensorKind || RecordI32(record, o::kFrameWidth) != frameWidth ||
      RecordI32(record, o::kFrameHeight) != frameHeight)
    return kRecordMismatch;
  if (level < 2) return kLevelTooLow;
  // The fields are checked before any is computed with: the file may have been edited.
  if (!RecordFieldsPlausible(record, frameWidth, frameHeight)) return kRecordMismatch;
  if (BrightnessAdvice(RecordI32(record, o::kDeviceType), sensorKind, RecordI32(record, o::kFingerWidth),
                       RecordI32(record, o::kBrightness), 0) != 0)
    return kBrightnessGaveUp;

  DetectorState& s = *state_;
  ResetDetector(s);
  s.deviceType = RecordI32(record, o::kDeviceType);
  s.sensorKind = sensorKind;
  s.frameWidth = frameWidth;
  s.frameHeight = frameHeight;
  s.level = level;
  s.fingerWidth = RecordI32(record, o::kFingerWidth);
  s.brightnessTries = RecordI32(record, o::kBrightnessTries);
  s.invert = record[o::kInvert] != 0;
  s.windowCentre = RecordI32(record, o::kWindowCentre);
  s.windowRow = RecordI32(record, o::kWindowRow);
  s.maskWidthBase = RecordI32(record, o::kMaskWidthBase);
  s.maskHeightBase = RecordI32(record, o::kMaskHeightBase);
  s.rowOffset = RecordI32(record, o::kRowOffset);
  s.darkThreshold = RecordI32(record, o::kDarkThreshold);
  s.lastStep = RecordI32(record, o::kLastStep);
  s.stepRow = RecordI32(record, o::kStepRow);
  s.brightness = RecordI32(record, o::kBrightness);
  s.thresholdBase = RecordI32(record, o::kThresholdBase);
  s.coverageLimit = 10;
  s.qualityThreshold = LevelThreshold(s, s.fingerWidth, level);
  std::copy(record + o::kDeviceData, record + o::kDeviceData + kDeviceDataBytes, s.deviceData.begin());
  std::copy(record + o::kReference, record + o::kReference + kWindowBytes, s.reference.begin());
  BuildMask(s, s.fingerWidth, s.windowCentre, s.windowRow, level);
  s.calibrated = true;
  return judgeStepRow();
}

}  // namespace ridgekit::detect
