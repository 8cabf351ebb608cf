// StripQuality: smoothing, directional variation, 15 x 15 window sums per
// direction, a local orientation strength per pixel, and a 5 x 5 averaged
// strength over the patch.
#include "detect/strip_quality.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace ridgekit::detect {
namespace {

constexpr int32_t kW = kStripWidth;
constexpr int32_t kH = kStripHeight;
constexpr int32_t kHalfWindow = 7;      // the window sums span 15 x 15 pixels
constexpr int32_t kDiagonalScale = 71;  // diagonal neighbours lie sqrt(2) away: weight about 1/sqrt(2)
constexpr int32_t kFlatLimit = 4500;    // at or below this largest sum the area counts as flat
constexpr int32_t kPad = 3;             // border of the padded strength map
constexpr int32_t kMeanLimit = 220;     // 5 x 5 means above this take no part in the average
constexpr int32_t kScoreBase = 180;

enum Direction { kH0 = 0, kD1 = 1, kV = 2, kD2 = 3 };
// Neighbour offsets (dx, dy) of each direction: H, falling diagonal, V, rising diagonal.
constexpr std::array<std::array<int32_t, 4>, 4> kNeighbours = {{
    {-1, 0, 1, 0},
    {-1, -1, 1, 1},
    {0, -1, 0, 1},
    {1, -1, -1, 1},
}};

// Index of (x, y) in a row-major buffer of rows `width` long, widened before it is multiplied.
std::size_t at(int32_t x, int32_t y, int32_t width) {
  return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
}

// Orientation strength of one pixel from its four direction sums.
uint8_t strength(int32_t h, int32_t d1, int32_t v, int32_t d2) {
  d1 = d1 * kDiagonalScale / 100;
  d2 = d2 * kDiagonalScale / 100;
  const int32_t mx = std::max(std::max(h, d1), std::max(v, d2));
  if (mx <= kFlatLimit) return 255;

  // The adjacent pair with the smallest sum names the ridge direction.
  int32_t code = 24;
  int32_t best = d1 + v;
  if (v + d2 < best) {
    best = v + d2;
    code = 40;
  }
  if (d2 + h < best) {
    best = d2 + h;
    code = 56;
  }
  if (h + d1 < best) {
    code = 8;
  }
  int32_t a = 0, b = 0, c = 0, d = 0;
  switch (code) {
    case 24:
      a = d2;
      b = v;
      c = d1;
      d = h;
      break;
    case 40:
      a = h;
      b = d2;
      c = v;
      d = d1;
      break;
    case 56:
      a = d1;
      b = h;
      c = d2;
      d = v;
      break;
    default:
      a = v;
      b = d1;
      c = h;
      d = d2;
      break;
  }

  const int32_t w = a + b + c + d - 4 * mx;
  if (w == 0) return 255;
  const int32_t t = ((a - d) * 3 - c + b) * 8 / w;
  int32_t lo = 0, hi = 0;
  if (b >= c) {
    lo = c;
    hi = a;
  } else {
    lo = b;
    hi = d;
  }
  const int32_t f = (hi - lo) * (8 - std::abs(t)) / 16;
  const int32_t loAdjusted = f > lo ? 0 : lo - f;
  const int32_t hiAdjusted = hi + f;
  if (hiAdjusted == 0) return 255;
  return static_cast<uint8_t>(static_cast<uint32_t>(loAdjusted * 255 / hiAdjusted) & 0xFFu);
}

}  // namespace

int32_t StripQuality(const uint8_t* patch) {
  // 1. Smoothed patch: mean of the 2 x 2 forward window, fewer pixels at the right and bottom edges.
  std::vector<int32_t> s(static_cast<std::size_t>(kW * kH));
  for (int32_t y = 0; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x) {
      int32_t sum = 0, n = 0;
      for (int32_t dy = 0; dy < 2 && y + dy < kH; ++dy) {
        for (int32_t dx = 0; dx < 2 && x + dx < kW; ++dx) {
          sum += patch[(y + dy) * kW + x + dx];
          ++n;
        }
      }
      s[at(x, y, kW)] = sum / n;
    }
  }

  // 2. Variation per direction, as summed-area tables (one extra row and column of zeros), so each
  //    15 x 15 window sum costs four look-ups; the sums equal those of a sliding window.
  constexpr int32_t kTw = kW + 1;
  std::array<std::vector<int32_t>, 4> table;
  for (auto& t : table) t.assign(at(0, kH + 1, kTw), 0);
  for (int32_t y = 0; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x) {
      const bool inner = x >= 1 && x <= kW - 2 && y >= 1 && y <= kH - 2;
      const int32_t centre = s[at(x, y, kW)];
      for (int32_t dir = 0; dir < 4; ++dir) {
        int32_t variation = 0;
        if (inner) {
          const auto& n = kNeighbours[static_cast<std::size_t>(dir)];
          variation =
              std::abs(centre - s[at(x + n[0], y + n[1], kW)]) + std::abs(centre - s[at(x + n[2], y + n[3], kW)]);
        }
        auto& t = table[static_cast<std::size_t>(dir)];
        t[at(x + 1, y + 1, kTw)] = variation + t[at(x + 1, y, kTw)] + t[at(x, y + 1, kTw)] - t[at(x, y, kTw)];
      }
    }
  }

  // 3-6. Orientation strength of every pixel, into a map padded with 255 on every side.
  constexpr int32_t kPw = kW + 2 * kPad;
  constexpr int32_t kPh = kH + 2 * kPad;
  std::vector<int32_t> padded(static_cast<std::size_t>(kPw * kPh), 255);
  for (int32_t y = 0; y < kH; ++y) {
    const int32_t top = std::max(0, y - kHalfWindow);
    const int32_t bottom = std::min(kH, y + kHalfWindow + 1);
    for (int32_t x = 0; x < kW; ++x) {
      const int32_t left = std::max(0, x - kHalfWindow);
      const int32_t right = std::min(kW, x + kHalfWindow + 1);
      std::array<int32_t, 4> sum{};
      for (std::size_t dir = 0; dir < 4; ++dir) {
        const auto& t = table[dir];
        sum[dir] =
            t[at(right, bottom, kTw)] - t[at(right, top, kTw)] - t[at(left, bottom, kTw)] + t[at(left, top, kTw)];
      }
      padded[at(x + kPad, y + kPad, kPw)] = strength(sum[kH0], sum[kD1], sum[kV], sum[kD2]);
    }
  }

  // 7. 5 x 5 means over the patch area; average those that show some orientation.
  int64_t total = 0;
  int64_t counted = 0;
  for (int32_t y = 0; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x) {
      int32_t sum = 0;
      for (int32_t dy = -2; dy <= 2; ++dy) {
        for (int32_t dx = -2; dx <= 2; ++dx) sum += padded[at(x + kPad + dx, y + kPad + dy, kPw)];
      }
      const int32_t mean = sum / 25;
      if (mean <= kMeanLimit) {
        total += mean;
        ++counted;
      }
    }
  }
  const int32_t average = counted == 0 ? 255 : static_cast<int32_t>(total / counted);

  // 8. Score.
  return std::clamp(kScoreBase - average, 0, 99);
}

}  // namespace ridgekit::detect
