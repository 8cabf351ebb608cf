// Foreground segmentation on the block grid: which blocks hold fingerprint.
#pragma once

#include <cstdint>

namespace ridgekit::scoring {

// Truncated mean of the 14 x 14 window (rows r-7..r+6, columns c-7..c+6, cut
// at the image's last row and column) around the block centre (r, c).
int32_t blockMean(const uint8_t* image, int32_t r, int32_t c, int32_t rows, int32_t cols);
// Truncated mean of (pixel - mean)^2 over the same window.
int32_t blockVariance(const uint8_t* image, int32_t r, int32_t c, int32_t rows, int32_t cols, int32_t mean);

// Fills `mask` (NR x NC, 1 = foreground) from the image: bright or flat
// blocks are background; only the largest region is kept, one-block gaps are
// closed and enclosed holes filled. May raise code 3.
void segmentBlocks(uint8_t* mask, int32_t blockRows, int32_t blockCols, const uint8_t* image, int32_t rows,
                   int32_t cols);

// Closes one-block gaps (horizontal, then vertical passes, in place) until
// a pass pair changes nothing.
void closeBlockGaps(uint8_t* mask, int32_t blockRows, int32_t blockCols);
// Fills background regions that do not touch the map's border. May raise code 3.
void fillBlockHoles(uint8_t* mask, int32_t blockRows, int32_t blockCols);

}  // namespace ridgekit::scoring
