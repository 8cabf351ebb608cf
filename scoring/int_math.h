// Integer helpers shared by the block maps, the filters and the features:
// rounded and ceiling division, byte clamping, integer square root, integer
// angles and the squashing activation of the integer units.
//
// Every helper works in 64 bits: the results equal the 32-bit definitions
// wherever those do not overflow, and stay right where they would (the
// product 45 y of atanDeg, for instance, passes 32 bits on strong blocks).
#pragma once

#include <cstdint>

namespace ridgekit::scoring {

// a / b rounded to nearest, halves away from zero; b must not be 0.
constexpr int64_t divRound(int64_t a, int64_t b) {
  const bool sameSign = (a >= 0) == (b > 0);
  return sameSign ? (a + b / 2) / b : (a - b / 2) / b;
}

// a / b rounded up for non-negative a and positive b.
constexpr int64_t divCeil(int64_t a, int64_t b) { return a / b + (a % b != 0 ? 1 : 0); }

constexpr int32_t clampByte(int64_t v) { return v < 0 ? 0 : v > 255 ? 255 : static_cast<int32_t>(v); }

// Integer square root rounded to nearest (bit-by-bit root).
constexpr uint32_t isqrtRound(uint32_t v) {
  uint32_t bit = v < 65536u ? 16384u : (1u << 30);
  while (bit > v) bit >>= 2;
  uint32_t root = 0;
  uint32_t rem = v;
  while (bit != 0) {
    if (rem >= root + bit) {
      rem -= root + bit;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
    bit >>= 2;
  }
  if (rem > root) ++root;
  return root;
}

// Angle in whole degrees (0..45) of the vector (x, y) for 0 <= y <= x.
constexpr int32_t atanDeg(int64_t y, int64_t x) {
  if (x <= 0) return 0;  // only (0, 0) gets here; its angle is taken as 0
  const int64_t t = divRound(45 * y, x);
  if (t <= 22) return static_cast<int32_t>(t + (t >= 2) + (t >= 6) + (t >= 10) + (t >= 15));
  return static_cast<int32_t>(t + (t <= 44) + (t <= 41) + (t <= 37) + (t <= 32));
}

// Angle in degrees (0..360) of the vector (x, y); 0 for the zero vector.
constexpr int32_t angleDeg(int64_t x, int64_t y) {
  if (x == 0 && y == 0) return 0;
  const int64_t ax = x < 0 ? -x : x;
  const int64_t ay = y < 0 ? -y : y;
  int32_t c = atanDeg(ax < ay ? ax : ay, ax < ay ? ay : ax);
  if (ay > ax) c = 90 - c;
  if (y >= 0) return x >= 0 ? c : 180 - c;
  return x < 0 ? 180 + c : 360 - c;
}

// The activation of the integer units: maps any s onto 0..2048, 1024 at s = 0.
constexpr int32_t squash(int64_t s) {
  const int64_t mag = s < 0 ? -s : s;
  const int64_t y = ((s * 23552) / 20) / (mag + 2048);
  const int64_t z = y + 1024;
  return z < 0 ? 0 : z > 2048 ? 2048 : static_cast<int32_t>(z);
}

}  // namespace ridgekit::scoring
