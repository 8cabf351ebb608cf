// The grid of 15 x 15 pixel blocks on which the enhancement works, and the
// maps kept per block (one byte per block, row-major).
#pragma once

#include <cstddef>
#include <cstdint>

namespace ridgekit::scoring {

inline constexpr int32_t kBlockSize = 15;
// Offset of a block's centre from its first pixel row and column.
inline constexpr int32_t kBlockCentre = 7;

struct BlockGrid {
  int32_t rows = 0;        // image rows
  int32_t cols = 0;        // image columns
  int32_t blockRows = 0;   // NR = ceiling(rows / 15)
  int32_t blockCols = 0;   // NC = ceiling(cols / 15)
  int32_t centreRows = 0;  // block rows whose centre row lies inside the image
  int32_t centreCols = 0;  // block columns whose centre column lies inside the image

  static BlockGrid forImage(int32_t rows, int32_t cols) {
    BlockGrid g;
    g.rows = rows;
    g.cols = cols;
    g.blockRows = rows > 0 ? (rows + kBlockSize - 1) / kBlockSize : 0;
    g.blockCols = cols > 0 ? (cols + kBlockSize - 1) / kBlockSize : 0;
    g.centreRows = rows > kBlockCentre ? (rows - kBlockCentre + kBlockSize - 1) / kBlockSize : 0;
    g.centreCols = cols > kBlockCentre ? (cols - kBlockCentre + kBlockSize - 1) / kBlockSize : 0;
    return g;
  }
  int32_t cells() const { return blockRows * blockCols; }
  static int32_t centreOf(int32_t block) { return kBlockCentre + kBlockSize * block; }
  // Block index of a pixel row or column (divRound(p - 7, 15) for p >= 0).
  static int32_t blockOf(int32_t p) { return p / kBlockSize; }
};

// After per-centre values are stored: the block right of the last column
// with a centre copies it, and the grid row below the last row with centres
// copies that row. Only one block or row lacks a centre at most.
inline void propagateToEdgeBlocks(uint8_t* map, const BlockGrid& g) {
  if (g.centreCols > 0 && g.centreCols < g.blockCols) {
    for (int32_t i = 0; i < g.centreRows; ++i) {
      uint8_t* row = map + static_cast<std::ptrdiff_t>(i) * g.blockCols;
      row[g.centreCols] = row[g.centreCols - 1];
    }
  }
  if (g.centreRows > 0 && g.centreRows < g.blockRows) {
    const uint8_t* from = map + static_cast<std::ptrdiff_t>(g.centreRows - 1) * g.blockCols;
    uint8_t* to = map + static_cast<std::ptrdiff_t>(g.centreRows) * g.blockCols;
    for (int32_t j = 0; j < g.blockCols; ++j) to[j] = from[j];
  }
}

}  // namespace ridgekit::scoring
