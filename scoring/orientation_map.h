// Ridge orientation and its reliability per block.
#pragma once

#include <cstdint>

namespace ridgekit::scoring {

struct OrientationEstimate {
  int32_t angle = 90;     // 0..180 degrees from the column axis toward the row axis
  int32_t coherence = 0;  // 0..255, how strongly one direction dominates
};

// Gradient-moment orientation of the 25 x 25 neighbourhood of (r, c),
// sampled every second pixel (13 x 13 points).
OrientationEstimate estimateOrientation(const uint8_t* image, int32_t rows, int32_t cols, int32_t r, int32_t c);

// Quality from grey variance and coherence; may lie outside 0..255.
int32_t blockQuality(int32_t variance, int32_t coherence);

// For every non-zero block of `omap`: the angle (1..180) of the first-stage
// image into omap and the clamped quality into qmap; then edge-block
// propagation and a 3 x 3 mean of the quality. May raise code 3.
void buildOrientationAndQuality(const uint8_t* input, const uint8_t* filtered, int32_t rows, int32_t cols,
                                uint8_t* omap, uint8_t* qmap, int32_t blockRows, int32_t blockCols);

// Keeps at most a 14 x 14 block window around the centroid of a map with
// more than 196 non-zero blocks.
void centroidCrop(uint8_t* map, int32_t blockRows, int32_t blockCols);

}  // namespace ridgekit::scoring
