// Template part of curve_walk.h.
#pragma once

#include <bit>
#include <cstddef>

#include "scoring/byte_words.h"
#include "scoring/skeleton.h"

namespace ridgekit::scoring {
namespace curve_detail {

inline bool marked(const uint8_t* work, int32_t cols, int32_t y, int32_t x) {
  return (work[static_cast<std::ptrdiff_t>(y) * cols + x] & kScratchMark) != 0;
}

inline uint32_t markBit(uint8_t v) { return (v & kScratchMark) != 0 ? 1u : 0u; }

// The marks of the 8 neighbours of an interior pixel, bit k for the k-th
// neighbour in raster order (the centre left out). No bounds checks: p must
// have a neighbour on every side.
inline uint32_t neighbourMarks(const uint8_t* p, std::ptrdiff_t cols) {
  const uint8_t* up = p - cols;
  const uint8_t* down = p + cols;
  return markBit(up[-1]) | markBit(up[0]) << 1 | markBit(up[1]) << 2 | markBit(p[-1]) << 3 | markBit(p[1]) << 4 |
         markBit(down[-1]) << 5 | markBit(down[0]) << 6 | markBit(down[1]) << 7;
}

// Row and column steps to the k-th neighbour in raster order, k = 0..7.
inline constexpr int32_t kStepY[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
inline constexpr int32_t kStepX[8] = {-1, 0, 1, -1, 1, -1, 0, 1};

// The first marked pixel of the 3 x 3 neighbourhood of (y, x) in raster
// order, for pixels on the frame's edge (neighbours outside are skipped).
inline bool nextOnEdge(const uint8_t* work, int32_t rows, int32_t cols, int32_t& y, int32_t& x) {
  for (int32_t yy = y - 1; yy <= y + 1; ++yy) {
    if (yy < 0 || yy >= rows) continue;
    for (int32_t xx = x - 1; xx <= x + 1; ++xx) {
      if (xx >= 0 && xx < cols && marked(work, cols, yy, xx)) {
        y = yy;
        x = xx;
        return true;
      }
    }
  }
  return false;
}

}  // namespace curve_detail

template <typename Visit>
void walkCurves(uint8_t* work, int32_t rows, int32_t cols, Visit&& visit) {
  const std::ptrdiff_t stride = cols;
  // Address steps to the neighbours, in the order of kStepY and kStepX.
  const std::ptrdiff_t step[8] = {-stride - 1, -stride, -stride + 1, -1, 1, stride - 1, stride, stride + 1};
  const auto inner = [rows, cols](int32_t y, int32_t x) {
    return static_cast<uint32_t>(y - 1) < static_cast<uint32_t>(rows - 2) &&
           static_cast<uint32_t>(x - 1) < static_cast<uint32_t>(cols - 2);
  };
  for (int32_t sy = 1; sy < rows - 1; ++sy) {
    uint8_t* row = work + sy * stride;
    for (int32_t sx = 1; sx < cols - 1; ++sx) {
      // Runs of 8 unmarked pixels are passed over at once (walks only clear
      // marks, so a run found unmarked stays so).
      while (sx + 8 <= cols - 1 && !anyOfEightHas(row + sx, kScratchMark)) sx += 8;
      if (sx >= cols - 1) break;
      if ((row[sx] & kScratchMark) == 0) continue;
      // A start has at most one marked neighbour; (sy, sx) is interior.
      const uint32_t neighbours = curve_detail::neighbourMarks(row + sx, stride);
      if ((neighbours & (neighbours - 1)) != 0) continue;
      int32_t y = sy;
      int32_t x = sx;
      uint8_t* p = row + sx;
      for (;;) {
        *p &= static_cast<uint8_t>(~kScratchMark);
        visit(y, x);
        // The next pixel is the first marked one of the 3 x 3 neighbourhood
        // in raster order; the centre has just been cleared.
        if (inner(y, x)) {
          const uint32_t around = curve_detail::neighbourMarks(p, stride);
          if (around == 0) break;
          const int k = std::countr_zero(around);
          y += curve_detail::kStepY[k];
          x += curve_detail::kStepX[k];
          p += step[k];
        } else if (curve_detail::nextOnEdge(work, rows, cols, y, x)) {
          p = work + y * stride + x;
        } else {
          break;
        }
      }
    }
  }
  clearMarks(work, rows, cols);
}

}  // namespace ridgekit::scoring
