#include "reader/calibration_record.h"

namespace ridgekit::reader {
namespace {

uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

uint16_t crc16Xmodem(const uint8_t* data, std::size_t size) {
  uint32_t crc = 0;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= static_cast<uint32_t>(data[i]) << 8;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000u) != 0 ? (crc << 1) ^ 0x1021u : crc << 1;
  }
  return static_cast<uint16_t>(crc & 0xFFFFu);
}

uint16_t storedCrc(const uint8_t* record) { return u16(record + calib_offset::kCrc); }
uint16_t computedCrc(const uint8_t* record) { return crc16Xmodem(record, calib_offset::kCrc); }

bool decodeCalibrationRecord(const uint8_t* record, DecodedCalibration& out) {
  namespace o = calib_offset;
  DecodedCalibration d;
  d.stamp = u16(record + o::kStamp);
  d.markerWord = u32(record + o::kMarkerWord);
  d.windowX = u16(record + o::kWindowX);
  d.windowY = u16(record + o::kWindowY);
  d.rawWidth = u16(record + o::kRawWidth);
  d.rawHeight = u16(record + o::kRawHeight);
  if (d.rawWidth < 2 || d.rawWidth > kMaxRawWidth || d.rawHeight < 2 || d.rawHeight > kMaxRawHeight) return false;
  for (std::size_t i = 0; i < d.points.size(); ++i) {
    const uint8_t* p = record + o::kControlPoints + 6 * i;
    d.points[i].x = static_cast<float>(u16(p)) + static_cast<float>(p[2]) / kControlFractionDivisor;
    d.points[i].y = static_cast<float>(u16(p + 3)) + static_cast<float>(p[5]) / kControlFractionDivisor;
  }
  for (std::size_t i = 0; i < d.shading.size(); ++i) d.shading[i] = record[o::kShadingGrid + i];
  d.baseExposure = u16(record + o::kBaseExposure);
  d.calibValueA = u16(record + o::kCalibValueA);
  for (std::size_t k = 0; k < d.levels.size(); ++k) {
    const uint32_t high = (static_cast<uint32_t>(record[o::kLevelHighBits + k / 8]) >> (7 - k % 8)) & 1u;
    d.levels[k] = static_cast<uint16_t>(high << 8 | record[o::kLevelLowBits + k]);
  }
  d.rowThreshold = u16(record + o::kRowThreshold);
  d.unusedByte = record[o::kUnusedByte];
  d.calibratedGain = u16(record + o::kCalibratedGain);
  d.crc = u16(record + o::kCrc);
  out = d;
  return true;
}

}  // namespace ridgekit::reader
