// Writing and checking detector records.
#include "detect/detector_record.h"

#include <cstring>

#include "base/byte_order.h"
#include "detect/calibration_steps.h"
#include "detect/detector_constants.h"
#include "detect/strip_quality.h"

namespace ridgekit::detect {
namespace {

void putU32(uint8_t* record, std::size_t offset, uint32_t value) { base::storeLe32(record + offset, value); }
// The bit pattern is stored as is, and RecordI32 casts it back, so negative fields such as a
// windowRow of -12 survive the round trip.
void putI32(uint8_t* record, std::size_t offset, int32_t value) {
  putU32(record, offset, static_cast<uint32_t>(value));
}

// Both bounds count as inside.
bool within(int32_t value, int32_t low, int32_t high) { return value >= low && value <= high; }

}  // namespace

// The record is packed, so every field after the one-byte invert flag starts at an odd offset such
// as 0x0029. Reads take the offset as given.
uint32_t RecordU32(const uint8_t* record, std::size_t offset) { return base::loadLe32(record + offset); }

int32_t RecordI32(const uint8_t* record, std::size_t offset) { return static_cast<int32_t>(RecordU32(record, offset)); }

void WriteDetectorRecord(const DetectorState& s, uint8_t* record) {
  namespace o = record_offset;
  // Zeroing first leaves the gaps zero, such as the 40 bytes between the device data's end at
  // 0x01E9 and the reference at 0x0211. The strip then ends exactly at byte 70375.
  std::memset(record, 0, kDetectorRecordSize);
  putU32(record, o::kSize, static_cast<uint32_t>(kDetectorRecordSize));
  putU32(record, o::kMarkA, kRecordMarkA);
  putU32(record, o::kMarkB, kRecordMarkB);
  putI32(record, o::kDeviceType, s.deviceType);
  putI32(record, o::kSensorKind, s.sensorKind);
  putI32(record, o::kFrameWidth, s.frameWidth);
  putI32(record, o::kFrameHeight, s.frameHeight);
  putI32(record, o::kLevel, s.level);
  putI32(record, o::kFingerWidth, s.fingerWidth);
  putI32(record, o::kBrightnessTries, s.brightnessTries);
  record[o::kInvert] = s.invert ? 1 : 0;
  putI32(record, o::kWindowCentre, s.windowCentre);
  putI32(record, o::kWindowRow, s.windowRow);
  putI32(record, o::kMaskWidthBase, s.maskWidthBase);
  putI32(record, o::kMaskHeightBase, s.maskHeightBase);
  putI32(record, o::kRowOffset, s.rowOffset);
  putI32(record, o::kDarkThreshold, s.darkThreshold);
  putI32(record, o::kLastStep, s.lastStep);
  putI32(record, o::kStepRow, s.stepRow);
  putI32(record, o::kBrightness, s.brightness);
  putI32(record, o::kThresholdBase, s.thresholdBase);
  // The copies take fixed lengths, so the device data, each window vector and strip must hold at
  // least 408, 20000 and 9750 bytes.
  std::memcpy(record + o::kDeviceData, s.deviceData.data(), kDeviceDataBytes);
  std::memcpy(record + o::kReference, s.reference.data(), kWindowBytes);
  std::memcpy(record + o::kMask, s.mask.data(), kWindowBytes);
  putU32(record, o::kMarkSecondBlock, kRecordMarkSecondBlock);
  // The level is written a second time, at the start of the second block.
  putI32(record, o::kLevelCopy, s.level);
  putI32(record, o::kCoverageLimit, s.coverageLimit);
  putI32(record, o::kQualityThreshold, s.qualityThreshold);
  putI32(record, o::kStepRepeats, s.stepRepeats);
  putI32(record, o::kStepLimit, s.stepLimit);
  putI32(record, o::kStepRepeatLimit, s.stepRepeatLimit);
  putI32(record, o::kCoverageRun, s.coverageRun);
  putI32(record, o::kCoverageFlag, s.coverageFlag);
  putI32(record, o::kLastCoverage, s.lastCoverage);
  putI32(record, o::kLastQuality, s.lastQuality);
  putI32(record, o::kLastLevelMeasure, s.lastLevelMeasure);
  putI32(record, o::kLastEdgeScore, s.lastEdgeScore);
  putI32(record, o::kLastStripQuality, s.lastStripQuality);
  std::memcpy(record + o::kWork, s.work.data(), kWindowBytes);
  std::memcpy(record + o::kStrip, s.strip.data(), kStripBytes);
}

// Device type, sensor kind, level, level copy and step row are not checked, and the frame size
// comes from the caller, not the record. lastStep is held to 0..100 because MaxRowStep returns a
// difference of two percentages.
bool RecordFieldsPlausible(const uint8_t* r, int32_t frameWidth, int32_t frameHeight) {
  namespace o = record_offset;
  // Size and all three marks are compared before any value, so a foreign file fails whatever its
  // fields hold.
  if (RecordU32(r, o::kSize) != kDetectorRecordSize || RecordU32(r, o::kMarkA) != kRecordMarkA ||
      RecordU32(r, o::kMarkB) != kRecordMarkB || RecordU32(r, o::kMarkSecondBlock) != kRecordMarkSecondBlock)
    return false;
  // Any byte but 0 or 1 is refused, since the writer stores only those.
  if (r[o::kInvert] > 1) return false;
  // Ranges a calibration produces: the centre and row lie in or near the window, the mask bases
  // fit it, levels are 0..100, and a successful calibration took at most four tries. The finger
  // width is a span within the window less at most 255 / 5 for the dark threshold; a width far
  // outside that would overflow the brightness advice computed from it.
  return within(RecordI32(r, o::kFingerWidth), -255 / 5, kWindowWidth) &&
         within(RecordI32(r, o::kWindowCentre), 0, kWindowWidth) &&
         within(RecordI32(r, o::kWindowRow), -kWindowHeight, kWindowHeight) &&
         within(RecordI32(r, o::kMaskWidthBase), 1, kWindowWidth) &&
         within(RecordI32(r, o::kMaskHeightBase), 21, kWindowHeight) &&
         within(RecordI32(r, o::kDarkThreshold), 0, 255) && within(RecordI32(r, o::kBrightness), 0, 100) &&
         within(RecordI32(r, o::kThresholdBase), 0, 255) && within(RecordI32(r, o::kBrightnessTries), 0, 4) &&
         within(RecordI32(r, o::kLastStep), 0, 100) &&
         FrameFitsWindows(frameWidth, frameHeight, RecordI32(r, o::kRowOffset));
}

}  // namespace ridgekit::detect
