// The detector record: the calibrated detector's state as stored in the
// detector file (70375 bytes, little-endian, packed).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "detect/detector_state.h"

namespace ridgekit::detect {

inline constexpr std::size_t kDetectorRecordSize = 70375;

// The content of the detector file.
using DetectorRecord = std::array<uint8_t, kDetectorRecordSize>;

// Fixed values that mark a record.
inline constexpr uint32_t kRecordMarkA = 101;
inline constexpr uint32_t kRecordMarkB = 40521;
inline constexpr uint32_t kRecordMarkSecondBlock = 29846;

// Offsets of the fields.
namespace record_offset {
inline constexpr std::size_t kSize = 0x0000;
inline constexpr std::size_t kMarkA = 0x0004;
inline constexpr std::size_t kMarkB = 0x0008;
inline constexpr std::size_t kDeviceType = 0x000C;
inline constexpr std::size_t kSensorKind = 0x0010;
inline constexpr std::size_t kFrameWidth = 0x0014;
inline constexpr std::size_t kFrameHeight = 0x0018;
inline constexpr std::size_t kLevel = 0x001C;
inline constexpr std::size_t kFingerWidth = 0x0020;
inline constexpr std::size_t kBrightnessTries = 0x0024;
inline constexpr std::size_t kInvert = 0x0028;
inline constexpr std::size_t kWindowCentre = 0x0029;
inline constexpr std::size_t kWindowRow = 0x002D;
inline constexpr std::size_t kMaskWidthBase = 0x0031;
inline constexpr std::size_t kMaskHeightBase = 0x0035;
inline constexpr std::size_t kRowOffset = 0x0039;
inline constexpr std::size_t kDarkThreshold = 0x003D;
inline constexpr std::size_t kLastStep = 0x0041;
inline constexpr std::size_t kStepRow = 0x0045;
inline constexpr std::size_t kBrightness = 0x0049;
inline constexpr std::size_t kThresholdBase = 0x004D;
inline constexpr std::size_t kDeviceData = 0x0051;  // 408 bytes
inline constexpr std::size_t kReference = 0x0211;   // 20000 bytes
inline constexpr std::size_t kMask = 0x5031;        // 20000 bytes
inline constexpr std::size_t kMarkSecondBlock = 0x9E51;
inline constexpr std::size_t kLevelCopy = 0x9E55;
inline constexpr std::size_t kCoverageLimit = 0x9E59;
inline constexpr std::size_t kQualityThreshold = 0x9E5D;
inline constexpr std::size_t kStepRepeats = 0x9E61;
inline constexpr std::size_t kStepLimit = 0x9E65;
inline constexpr std::size_t kStepRepeatLimit = 0x9E69;
inline constexpr std::size_t kCoverageRun = 0x9E6D;
inline constexpr std::size_t kCoverageFlag = 0x9E71;
inline constexpr std::size_t kLastCoverage = 0x9E75;
inline constexpr std::size_t kLastQuality = 0x9E79;
inline constexpr std::size_t kLastLevelMeasure = 0x9E7D;
inline constexpr std::size_t kLastEdgeScore = 0x9E81;
inline constexpr std::size_t kLastStripQuality = 0x9E85;
inline constexpr std::size_t kWork = 0x9EB1;   // 20000 bytes
inline constexpr std::size_t kStrip = 0xECD1;  // 9750 bytes
}  // namespace record_offset

int32_t RecordI32(const uint8_t* record, std::size_t offset);
uint32_t RecordU32(const uint8_t* record, std::size_t offset);

// Writes the whole record from the state (the areas without content are zero).
void WriteDetectorRecord(const DetectorState& state, uint8_t* record);

// Whether the record's marks and the fields that steer window positions and sizes hold values a
// calibration can produce for frames of this size. Records come from files, which anyone may edit.
bool RecordFieldsPlausible(const uint8_t* record, int32_t frameWidth, int32_t frameHeight);

}  // namespace ridgekit::detect
