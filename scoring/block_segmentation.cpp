/*
 * Decides, block by block, which parts of a grey image hold fingerprint, and writes the answer as
 * a 0/1 block mask. For each block centre, segmentBlocks calls the block foreground only when
 * blockMean is at most 251 and blockVariance is at least 63. It then copies values out to the edge
 * blocks, keeps the largest region, closes one-block gaps and fills enclosed holes, in that order.
 * statsWindow gives both statistics the same clamped window, so the variance is taken around the
 * mean of exactly those pixels.
 */
#include "scoring/block_segmentation.h"

#include <cstddef>
#include <vector>

#include "base/error_registry.h"
#include "scoring/block_grid.h"
#include "scoring/region_labels.h"

namespace ridgekit::scoring {
namespace {

// A block is background when its mean is brighter than this (nothing pressed).
constexpr int32_t kMaxForegroundMean = 251;
// ... or when its grey variance is below this (no ridge texture).
constexpr int32_t kMinForegroundVariance = 63;

struct Window {
  int32_t top, bottom, left, right;  // inclusive
};

// For centres from BlockGrid::centreOf, r - 7 = 15i is never negative, so only the bottom and
// right clamps take effect there.
Window statsWindow(int32_t r, int32_t c, int32_t rows, int32_t cols) {
  Window w{r - 7, r + 6, c - 7, c + 6};
  if (w.top < 0) w.top = 0;
  if (w.left < 0) w.left = 0;
  if (w.bottom > rows - 1) w.bottom = rows - 1;
  if (w.right > cols - 1) w.right = cols - 1;
  return w;
}

}  // namespace

int32_t blockMean(const uint8_t* image, int32_t r, int32_t c, int32_t rows, int32_t cols) {
  const Window w = statsWindow(r, c, rows, cols);
  int64_t sum = 0;
  int64_t n = 0;
  for (int32_t y = w.top; y <= w.bottom; ++y) {
    const uint8_t* row = image + static_cast<std::ptrdiff_t>(y) * cols;
    for (int32_t x = w.left; x <= w.right; ++x) sum += row[x];
    // The count is added row by row, so n is the clamped window's area; an empty window gives 0
    // instead of a division by zero.
    n += w.right >= w.left ? w.right - w.left + 1 : 0;
  }
  return n > 0 ? static_cast<int32_t>(sum / n) : 0;
}

int32_t blockVariance(const uint8_t* image, int32_t r, int32_t c, int32_t rows, int32_t cols, int32_t mean) {
  const Window w = statsWindow(r, c, rows, cols);
  constexpr int32_t kFullWidth = 14;
  // The fast path reads 16 bytes from w.left, so it needs two spare columns inside the row. With
  // 30 columns, centre c = 22 gives columns 15..28 and width 14, but 15 + 16 = 31 > 30, so the
  // plain loop below is used.
  if (w.right - w.left + 1 == kFullWidth && w.left + 16 <= cols && w.bottom >= w.top) {
    // A whole-width window away from the right edge: 16-wide rows whose last
    // two values are weighed 0 make fixed-length loops that vectorise, and
    // the sum of squared differences comes from the sums of the values and
    // of their squares: sum (v - m)^2 = sum v^2 - 2 m sum v + n m^2 exactly.
    constexpr uint16_t kKeep[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0};
    // Per-lane sums stay well inside 32 bits: at most 14 rows times 255 squared, 910350.
    uint32_t values[16] = {};
    uint32_t squares[16] = {};
    for (int32_t y = w.top; y <= w.bottom; ++y) {
      const uint8_t* row = image + static_cast<std::ptrdiff_t>(y) * cols + w.left;
      for (std::size_t k = 0; k < 16; ++k) {
        const auto v = static_cast<uint16_t>(row[k] * kKeep[k]);
        values[k] += v;
        squares[k] += static_cast<uint32_t>(v * v);
      }
    }
    int64_t sumValues = 0;
    int64_t sumSquares = 0;
    for (std::size_t k = 0; k < 16; ++k) {
      sumValues += values[k];
      sumSquares += squares[k];
    }
    const int64_t n = static_cast<int64_t>(w.bottom - w.top + 1) * kFullWidth;
    const int64_t m = mean;
    // The numerator equals the summed squared differences and is never negative, so this truncates
    // the same way as the loop below.
    return static_cast<int32_t>((sumSquares - 2 * m * sumValues + n * m * m) / n);
  }
  int64_t sum = 0;
  int64_t n = 0;
  for (int32_t y = w.top; y <= w.bottom; ++y) {
    const uint8_t* row = image + static_cast<std::ptrdiff_t>(y) * cols;
    for (int32_t x = w.left; x <= w.right; ++x) {
      const int64_t d = row[x] - mean;
      sum += d * d;
    }
    n += w.right >= w.left ? w.right - w.left + 1 : 0;
  }
  return n > 0 ? static_cast<int32_t>(sum / n) : 0;
}

// Cells only ever go from 0 to 1, so the outer loop ends after at most one pass per background
// cell. Filling in place lets 1 0 1 0 1 close both gaps in one row pass; a two-block gap such as 1
// 0 0 1 stays open.
void closeBlockGaps(uint8_t* mask, int32_t blockRows, int32_t blockCols) {
  const auto at = [&](int32_t i, int32_t j) -> uint8_t& {
    return mask[static_cast<std::ptrdiff_t>(i) * blockCols + j];
  };
  bool changed = true;
  while (changed) {
    changed = false;
    for (int32_t i = 0; i < blockRows; ++i) {
      for (int32_t j = 1; j + 1 < blockCols; ++j) {
        if (at(i, j) == 0 && at(i, j - 1) != 0 && at(i, j + 1) != 0) {
          at(i, j) = 1;
          changed = true;
        }
      }
    }
    for (int32_t i = 1; i + 1 < blockRows; ++i) {
      for (int32_t j = 0; j < blockCols; ++j) {
        if (at(i, j) == 0 && at(i - 1, j) != 0 && at(i + 1, j) != 0) {
          at(i, j) = 1;
          changed = true;
        }
      }
    }
  }
}

void fillBlockHoles(uint8_t* mask, int32_t blockRows, int32_t blockCols) {
  const std::size_t cells = static_cast<std::size_t>(blockRows) * static_cast<std::size_t>(blockCols);
  std::vector<uint8_t> inverted;
  std::vector<int32_t> labels;
  std::vector<uint8_t> touchesBorder;
  try {
    inverted.resize(cells);
  } catch (const std::bad_alloc&) {
    base::raiseError(base::kOutOfMemory);
    return;
  }
  for (std::size_t i = 0; i < cells; ++i) inverted[i] = mask[i] == 0 ? 1 : 0;
  // Background labels are kept in 32 bits, so any number of background
  // regions is told apart (a byte map could hold only 255 of them).
  if (!labelRegionCells(inverted.data(), blockRows, blockCols, labels)) return;
  try {
    // The size is cells + 1, so any label from 0 to cells can index it. Slot 0 may be set by
    // foreground cells on the border, but it is never read, because label 0 is tested first below.
    touchesBorder.assign(cells + 1, 0);
  } catch (const std::bad_alloc&) {
    base::raiseError(base::kOutOfMemory);
    return;
  }
  for (int32_t i = 0; i < blockRows; ++i) {
    for (int32_t j = 0; j < blockCols; ++j) {
      if (i == 0 || j == 0 || i == blockRows - 1 || j == blockCols - 1) {
        touchesBorder[static_cast<std::size_t>(
            labels[static_cast<std::size_t>(i) * static_cast<std::size_t>(blockCols) + static_cast<std::size_t>(j)])] =
            1;
      }
    }
  }
  // Foreground stays; background regions that do not reach the border are holes.
  for (std::size_t i = 0; i < cells; ++i) {
    mask[i] = labels[i] == 0 || touchesBorder[static_cast<std::size_t>(labels[i])] == 0 ? 1 : 0;
  }
}

void segmentBlocks(uint8_t* mask, int32_t blockRows, int32_t blockCols, const uint8_t* image, int32_t rows,
                   int32_t cols) {
  const BlockGrid g = BlockGrid::forImage(rows, cols);
  // The mask's own dimensions also bound the loops, so a mask smaller than the image's grid is
  // never written past its end.
  for (int32_t i = 0; i < g.centreRows && i < blockRows; ++i) {
    for (int32_t j = 0; j < g.centreCols && j < blockCols; ++j) {
      const int32_t r = BlockGrid::centreOf(i);
      const int32_t c = BlockGrid::centreOf(j);
      const int32_t mean = blockMean(image, r, c, rows, cols);
      bool foreground = false;
      if (mean <= kMaxForegroundMean)
        foreground = blockVariance(image, r, c, rows, cols, mean) >= kMinForegroundVariance;
      mask[static_cast<std::ptrdiff_t>(i) * blockCols + j] = foreground ? 1 : 0;
    }
  }
  // Propagation uses the mask's stride with the image's centre counts. With 110 rows there are 8
  // block rows but only 7 centre rows (centre 112 lies outside the image), so block row 7 copies
  // row 6.
  BlockGrid mapGrid = g;
  mapGrid.blockRows = blockRows;
  mapGrid.blockCols = blockCols;
  propagateToEdgeBlocks(mask, mapGrid);
  keepLargestRegion(mask, blockRows, blockCols);
  // Gap closing and hole filling work only on the kept region. Closing comes first so that newly
  // closed rings enclose holes the fill then removes.
  if (base::currentError() != 0) return;
  closeBlockGaps(mask, blockRows, blockCols);
  fillBlockHoles(mask, blockRows, blockCols);
}

}  // namespace ridgekit::scoring
