/*
 * Models one reader's optics as a forward warp from glass to sensor, inverts it numerically, and
 * turns the same model into light transmission, a shading grid and a packed calibration record.
 * opticsForReader draws each reader's parameters from a generator seeded by its index.
 * makeCalibrationRecord samples glassToSensor and shadingValue on fixed grids, puts every value at
 * a fixed byte offset and seals the record with a CRC.
 */
#include "sim/sim_optics.h"

#include <algorithm>
#include <cmath>

#include "sim/sim_random.h"

namespace ridgekit::sim {

void OpticsModel::glassToSensor(double u, double v, double& x, double& y) const {
  // a and b run from -1 to 1 across the glass. With the defaults, the glass centre lands at (700,
  // 500) and the corner (300, 400) at about (1316, 940.5): barrel scales a and b to 0.94, then
  // keystone, shear and bow act on them.
  double a = (u - kGlassWidth / 2.0) / (kGlassWidth / 2.0);
  double b = (v - kGlassHeight / 2.0) / (kGlassHeight / 2.0);
  const double r2 = a * a + b * b;
  a *= 1.0 + barrel * r2;
  b *= 1.0 + barrel * r2;
  x = centreX + halfWidth * (a * (1.0 + keystone * b) + shear * b);
  y = centreY + halfHeight * (b + bow * a * a);
}

bool OpticsModel::sensorToGlass(double x, double y, double& u, double& v) const {
  // Start from the inverse of the linear part and refine with Newton steps on a
  // numerical Jacobian; the warp is smooth and mild, so a few steps suffice.
  u = kGlassWidth / 2.0 + (x - centreX) / halfWidth * (kGlassWidth / 2.0);
  v = kGlassHeight / 2.0 + (y - centreY) / halfHeight * (kGlassHeight / 2.0);
  constexpr double kStep = 0.5;
  for (int iteration = 0; iteration < 12; ++iteration) {
    double fx, fy, ux, uy, vx, vy;
    glassToSensor(u, v, fx, fy);
    const double ex = fx - x, ey = fy - y;
    if (std::fabs(ex) < 1e-6 && std::fabs(ey) < 1e-6) return true;
    glassToSensor(u + kStep, v, ux, uy);
    glassToSensor(u, v + kStep, vx, vy);
    const double j00 = (ux - fx) / kStep, j10 = (uy - fy) / kStep;
    const double j01 = (vx - fx) / kStep, j11 = (vy - fy) / kStep;
    const double det = j00 * j11 - j01 * j10;
    if (det == 0.0) return false;
    // Applies the inverse of the 2 x 2 Jacobian to the error. After 12 steps, the point still
    // counts as found if it lies within 1e-3 pixel.
    u -= (j11 * ex - j01 * ey) / det;
    v -= (-j10 * ex + j00 * ey) / det;
  }
  double fx, fy;
  glassToSensor(u, v, fx, fy);
  return std::fabs(fx - x) < 1e-3 && std::fabs(fy - y) < 1e-3;
}

double OpticsModel::transmission(double u, double v) const {
  const double a = (u - vignetteX) / (kGlassWidth / 2.0);
  const double b = (v - vignetteY) / (kGlassHeight / 2.0);
  // With the default strength of 0.25, a glass corner (a = b = 1) passes 1 / 1.5 = 0.667 of the
  // light.
  return 1.0 / (1.0 + vignetteStrength * (a * a + b * b));
}

double OpticsModel::rowFalloff(double v) const {
  // A threshold of 0 turns the falloff off. With a threshold of 300, row 400 gives 100 / 512 =
  // 0.195.
  if (rowThreshold == 0 || v <= rowThreshold) return 0.0;
  return (v - rowThreshold) / 512.0;
}

uint8_t shadingValue(const OpticsModel& optics, double u, double v) {
  const double t = optics.transmission(u, v);
  const double s = 240.0 - 255.0 * (1.0 - t) / t;
  // t = 1 gives 240. t = 0.667 gives 240 - 127.5, which rounds to 113. Low transmission clamps at
  // 0.
  return static_cast<uint8_t>(std::clamp(std::lround(s), 0L, 240L));
}

OpticsModel opticsForReader(uint32_t index) {
  OpticsModel o;
  if (index == 0) return o;
  // The values below come from one generator in sequence, so adding or reordering a draw changes
  // every later value of every reader except reader 0.
  Random r(deriveSeed(0x0971C5ull, index));
  // Odd readers deliver a smaller window.
  if (index % 2 == 1) {
    o.rawWidth = 1280;
    o.rawHeight = 960;
    o.windowX = 160 + static_cast<int32_t>(r.below(41));
    o.windowY = 80 + static_cast<int32_t>(r.below(41));
  } else {
    o.windowX = 80 + static_cast<int32_t>(r.below(41));
    o.windowY = 80 + static_cast<int32_t>(r.below(41));
  }
  o.centreX = o.rawWidth / 2.0 + r.uniform(-20.0, 20.0);
  o.centreY = o.rawHeight / 2.0 + r.uniform(-15.0, 15.0);
  o.halfWidth = o.rawWidth * r.uniform(0.38, 0.41);
  o.halfHeight = o.rawHeight * r.uniform(0.40, 0.43);
  o.keystone = r.uniform(-0.06, 0.06);
  o.barrel = r.uniform(-0.05, 0.02);
  o.bow = r.uniform(-0.03, 0.03);
  o.shear = r.uniform(-0.02, 0.02);
  o.vignetteStrength = r.uniform(0.12, 0.28);
  o.vignetteX = 150.0 + r.uniform(-30.0, 30.0);
  o.vignetteY = 200.0 + r.uniform(-40.0, 40.0);
  // Only indices 2, 5, 8 and so on get a row falloff. The others keep 0, which disables it.
  o.rowThreshold = index % 3 == 2 ? static_cast<uint16_t>(280 + r.below(60)) : 0;
  o.readoutMs = 100 + r.below(21);
  o.baseExposure = static_cast<uint16_t>(180 + r.below(41));
  o.nominalExposure = o.baseExposure * 2u;
  o.calibratedGain = static_cast<uint16_t>(80 + r.below(33));
  o.calibValueA = static_cast<uint16_t>(900 + r.below(200));
  o.stamp = static_cast<uint16_t>(0x5A00 + index);
  o.flag81 = index % 4 == 3;
  return o;
}

namespace {

void put16(std::vector<uint8_t>& rec, std::size_t at, uint32_t value) {
  rec[at] = static_cast<uint8_t>(value & 0xFF);
  rec[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

// CRC-16/XMODEM, written here on its own so the simulator checks the host's.
uint16_t crcXmodem(const uint8_t* data, std::size_t size) {
  uint16_t crc = 0;
  for (std::size_t i = 0; i < size; ++i) {
    crc = static_cast<uint16_t>(crc ^ (data[i] << 8));
    for (int b = 0; b < 8; ++b) {
      crc = (crc & 0x8000) != 0 ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
    }
  }
  return crc;
}

}  // namespace

std::vector<uint8_t> makeCalibrationRecord(const OpticsModel& o) {
  std::vector<uint8_t> rec(kSimCalibrationRecordSize, 0);
  put16(rec, 0, o.stamp);
  const uint32_t word2 = (o.flag81 ? 0x81u : 0x01u) << 24 | 0x000100u;
  // Little-endian: bytes 2 to 5 hold 0x00, 0x01, 0x00, then 0x81 or 0x01.
  for (int k = 0; k < 4; ++k) rec[2 + static_cast<std::size_t>(k)] = static_cast<uint8_t>(word2 >> (8 * k));
  put16(rec, 6, static_cast<uint32_t>(o.windowX));
  put16(rec, 8, static_cast<uint32_t>(o.windowY));
  put16(rec, 10, static_cast<uint32_t>(o.rawWidth));
  put16(rec, 12, static_cast<uint32_t>(o.rawHeight));
  // Control point (r, c): where glass position (10c, 10r) lands, in 1/256 pixel.
  for (int r = 0; r < 41; ++r) {
    for (int c = 0; c < 31; ++c) {
      double x, y;
      o.glassToSensor(10.0 * c, 10.0 * r, x, y);
      const auto fx = static_cast<uint32_t>(std::lround(std::clamp(x, 0.0, 65535.0) * 256.0));
      const auto fy = static_cast<uint32_t>(std::lround(std::clamp(y, 0.0, 65535.0) * 256.0));
      // 41 x 31 points of 6 bytes each fill offsets 14 to 7639. Each coordinate is 24-bit fixed
      // point in 1/256 pixel: the whole part as 16 bits, then the fraction as a third byte. For
      // example, 1316.5 becomes 337024, stored as 1316 and then 128.
      const std::size_t at = 14 + 6 * static_cast<std::size_t>(r * 31 + c);
      put16(rec, at, fx >> 8);
      rec[at + 2] = static_cast<uint8_t>(fx & 0xFF);
      put16(rec, at + 3, fy >> 8);
      rec[at + 5] = static_cast<uint8_t>(fy & 0xFF);
    }
  }
  // Shading grid node (n, k) sits at output row n * 404 / 100, column k * 302 / 150.
  for (int n = 0; n < 100; ++n) {
    // Integer division keeps the last node inside the glass: n = 99 gives row 399, and k = 149
    // gives column 299. The 15000 values end at offset 22639.
    const int row = n * 404 / 100;  // whole pixels
    for (int k = 0; k < 150; ++k) {
      const int column = k * 302 / 150;
      rec[7640 + static_cast<std::size_t>(n * 150 + k)] = shadingValue(o, column, row);
    }
  }
  put16(rec, 22640, o.baseExposure);
  put16(rec, 22642, o.calibValueA);
  // Level table: a gentle gamma curve over the 9-bit range.
  for (int k = 0; k < 256; ++k) {
    const auto level = static_cast<uint32_t>(std::lround(511.0 * std::pow(k / 255.0, 0.8)));
    // The ninth bits pack eight to a byte over offsets 22644 to 22675, with the first entry in the
    // top bit. The low bytes follow from 22676. For k = 255 the level is 511, which sets bit 0x01
    // of byte 22675 and a low byte of 0xFF.
    if ((level & 0x100u) != 0) rec[22644 + static_cast<std::size_t>(k / 8)] |= static_cast<uint8_t>(0x80 >> (k % 8));
    rec[22676 + static_cast<std::size_t>(k)] = static_cast<uint8_t>(level & 0xFF);
  }
  put16(rec, 22932, o.rowThreshold);
  rec[22934] = o.byte22934;
  put16(rec, 22935, o.calibratedGain);
  // The CRC covers bytes 0 to 22936 and fills the last two of the 22939 bytes.
  put16(rec, 22937, crcXmodem(rec.data(), 22937));
  return rec;
}

}  // namespace ridgekit::sim
