// Template part of curve_walk.h.
#pragma once

#include <cstddef>

#include "scoring/skeleton.h"

namespace ridgekit::scoring {
namespace curve_detail {

inline bool marked(const uint8_t* work, int32_t cols, int32_t y, int32_t x) {
  return (work[static_cast<std::ptrdiff_t>(y) * cols + x] & kScratchMark) != 0;
}

inline int countMarked3x3(const uint8_t* work, int32_t rows, int32_t cols, int32_t y, int32_t x) {
  int n = 0;
  for (int32_t yy = y - 1; yy <= y + 1; ++yy) {
    if (yy < 0 || yy >= rows) continue;
    for (int32_t xx = x - 1; xx <= x + 1; ++xx) {
      if (xx >= 0 && xx < cols && marked(work, cols, yy, xx)) ++n;
    }
  }
  return n;
}

}  // namespace curve_detail

template <typename Visit>
void walkCurves(uint8_t* work, int32_t rows, int32_t cols, Visit&& visit) {
  for (int32_t sy = 1; sy < rows - 1; ++sy) {
    for (int32_t sx = 1; sx < cols - 1; ++sx) {
      if (!curve_detail::marked(work, cols, sy, sx)) continue;
      if (curve_detail::countMarked3x3(work, rows, cols, sy, sx) > 2) continue;
      int32_t y = sy;
      int32_t x = sx;
      for (;;) {
        work[static_cast<std::ptrdiff_t>(y) * cols + x] &= static_cast<uint8_t>(~kScratchMark);
        visit(y, x);
        bool found = false;
        // The next pixel is the first marked one of the 3 x 3 neighbourhood in raster order.
        for (int32_t yy = y - 1; yy <= y + 1 && !found; ++yy) {
          if (yy < 0 || yy >= rows) continue;
          for (int32_t xx = x - 1; xx <= x + 1; ++xx) {
            if (xx >= 0 && xx < cols && curve_detail::marked(work, cols, yy, xx)) {
              y = yy;
              x = xx;
              found = true;
              break;
            }
          }
        }
        if (!found) break;
      }
    }
  }
  clearMarks(work, rows, cols);
}

}  // namespace ridgekit::scoring
