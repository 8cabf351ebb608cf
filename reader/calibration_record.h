// The calibration record every reader of the family keeps in its memory (also
// the exact content of the calibration cache file), and its decoded form.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ridgekit::reader {

inline constexpr uint32_t kCalibrationRecordSize = 22939;
inline constexpr int32_t kControlRows = 41;
inline constexpr int32_t kControlCols = 31;
inline constexpr int32_t kControlPoints = kControlRows * kControlCols;
inline constexpr int32_t kShadingGridRows = 100;
inline constexpr int32_t kShadingGridCols = 150;
inline constexpr int32_t kLevelEntries = 256;

// Largest raw frame the family's sensor delivers.
inline constexpr int32_t kMaxRawWidth = 1400;
inline constexpr int32_t kMaxRawHeight = 1000;

// Byte offsets inside the record.
namespace calib_offset {
inline constexpr std::size_t kStamp = 0;
inline constexpr std::size_t kMarkerWord = 2;  // its top byte (record byte 5) 0x81 marks the record
inline constexpr std::size_t kWindowX = 6;
inline constexpr std::size_t kWindowY = 8;
inline constexpr std::size_t kRawWidth = 10;
inline constexpr std::size_t kRawHeight = 12;
inline constexpr std::size_t kControlPoints = 14;
inline constexpr std::size_t kShadingGrid = 7640;
inline constexpr std::size_t kBaseExposure = 22640;
inline constexpr std::size_t kCalibValueA = 22642;  // a second calibration value, kept but not used here
inline constexpr std::size_t kLevelHighBits = 22644;
inline constexpr std::size_t kLevelLowBits = 22676;
inline constexpr std::size_t kRowThreshold = 22932;
inline constexpr std::size_t kUnusedByte = 22934;  // a byte the record carries that nothing here uses
inline constexpr std::size_t kCalibratedGain = 22935;
inline constexpr std::size_t kCrc = 22937;
}  // namespace calib_offset

// A control point's fraction byte counts in 1/256ths: the whole byte range, the
// finest step a byte can carry.
inline constexpr float kControlFractionDivisor = 256.0f;

struct ControlPoint {
  float x = 0.0f;
  float y = 0.0f;
};

struct DecodedCalibration {
  uint16_t stamp = 0;
  uint32_t markerWord = 0;
  uint16_t windowX = 0;
  uint16_t windowY = 0;
  uint16_t rawWidth = 0;
  uint16_t rawHeight = 0;
  std::array<ControlPoint, kControlPoints> points{};  // row by row, 41 rows of 31
  std::array<uint8_t, kShadingGridRows * kShadingGridCols> shading{};
  uint16_t baseExposure = 0;
  uint16_t calibValueA = 0;
  uint16_t rowThreshold = 0;
  uint8_t unusedByte = 0;
  uint16_t calibratedGain = 0;
  uint16_t crc = 0;
  std::array<uint16_t, kLevelEntries> levels{};  // 9-bit values

  const ControlPoint& point(int32_t row, int32_t col) const {
    return points[static_cast<std::size_t>(row * kControlCols + col)];
  }
  bool flag81() const { return (markerWord >> 24) == 0x81u; }  // calibrationFlag81
};

// CRC-16/XMODEM: polynomial 0x1021, initial value 0, no reflection, no final XOR.
uint16_t crc16Xmodem(const uint8_t* data, std::size_t size);
// The CRC the record carries at its end, and the one its bytes 0..22936 give.
uint16_t storedCrc(const uint8_t* record);
uint16_t computedCrc(const uint8_t* record);

// Decodes a full record. Fails (false) when the raw frame it describes does not
// fit the sensor (a width or height below 2 or above 1400 x 1000): the buffers
// and the correction map are sized from these words.
bool decodeCalibrationRecord(const uint8_t* record, DecodedCalibration& out);

}  // namespace ridgekit::reader
