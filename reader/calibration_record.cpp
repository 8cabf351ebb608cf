/*
 * Checks and decodes the fixed-layout calibration record. crc16Xmodem runs over the record's first
 * kCrc bytes, and storedCrc and computedCrc compare the result with the little-endian word at
 * kCrc. decodeCalibrationRecord reads every field at its calib_offset position into a local
 * DecodedCalibration and copies it into out only when the raw frame size fits the sensor.
 */
#include "reader/calibration_record.h"

#include "base/byte_order.h"

namespace ridgekit::reader {

using base::loadLe16;
using base::loadLe32;

uint16_t crc16Xmodem(const uint8_t* data, std::size_t size) {
  uint32_t crc = 0;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= static_cast<uint32_t>(data[i]) << 8;
    // crc is 32 bits wide, so shifted-out bits pile up above bit 15; only bit 15 is tested and the
    // result is masked to 16 bits, so those bits never reach the value returned.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000u) != 0 ? (crc << 1) ^ 0x1021u : crc << 1;
  }
  return static_cast<uint16_t>(crc & 0xFFFFu);
}

uint16_t storedCrc(const uint8_t* record) { return loadLe16(record + calib_offset::kCrc); }
uint16_t computedCrc(const uint8_t* record) { return crc16Xmodem(record, calib_offset::kCrc); }

bool decodeCalibrationRecord(const uint8_t* record, DecodedCalibration& out) {
  namespace o = calib_offset;
  DecodedCalibration d;
  d.stamp = loadLe16(record + o::kStamp);
  d.markerWord = loadLe32(record + o::kMarkerWord);
  d.windowX = loadLe16(record + o::kWindowX);
  d.windowY = loadLe16(record + o::kWindowY);
  d.rawWidth = loadLe16(record + o::kRawWidth);
  d.rawHeight = loadLe16(record + o::kRawHeight);
  // The size check comes before anything else is decoded, and out is written only at the end, so a
  // rejected record leaves out exactly as the caller passed it.
  if (d.rawWidth < 2 || d.rawWidth > kMaxRawWidth || d.rawHeight < 2 || d.rawHeight > kMaxRawHeight) return false;
  for (std::size_t i = 0; i < d.points.size(); ++i) {
    // Each point takes 6 bytes: a little-endian whole part and a fraction byte for x, then the
    // same for y. For example, 0x2C 0x01 0x80 gives x = 300 + 128/256 = 300.5.
    const uint8_t* p = record + o::kControlPoints + 6 * i;
    d.points[i].x = static_cast<float>(loadLe16(p)) + static_cast<float>(p[2]) / kControlFractionDivisor;
    d.points[i].y = static_cast<float>(loadLe16(p + 3)) + static_cast<float>(p[5]) / kControlFractionDivisor;
  }
  for (std::size_t i = 0; i < d.shading.size(); ++i) d.shading[i] = record[o::kShadingGrid + i];
  d.baseExposure = loadLe16(record + o::kBaseExposure);
  d.calibValueA = loadLe16(record + o::kCalibValueA);
  for (std::size_t k = 0; k < d.levels.size(); ++k) {
    // Each level is 9 bits. The top bit comes from a packed bit array, most significant bit first,
    // and the low 8 bits from one byte per entry. For k = 10 the top bit is bit 5 of byte
    // kLevelHighBits + 1.
    const uint32_t high = (static_cast<uint32_t>(record[o::kLevelHighBits + k / 8]) >> (7 - k % 8)) & 1u;
    d.levels[k] = static_cast<uint16_t>(high << 8 | record[o::kLevelLowBits + k]);
  }
  d.rowThreshold = loadLe16(record + o::kRowThreshold);
  d.unusedByte = record[o::kUnusedByte];
  d.calibratedGain = loadLe16(record + o::kCalibratedGain);
  d.crc = loadLe16(record + o::kCrc);
  out = d;
  return true;
}

}  // namespace ridgekit::reader
