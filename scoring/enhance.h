// The enhancement pipeline: block maps, both filters, class marking and the
// dark and bright skeletons, all in one work image of the input's size.
#pragma once

#include <cstdint>
#include <vector>

namespace ridgekit::scoring {

// Copies of the intermediate results, for looking at them (`ridgekit enhance`).
struct EnhanceTrace {
  int32_t blockRows = 0;
  int32_t blockCols = 0;
  std::vector<uint8_t> foreground;       // block mask after segmentation (NR x NC)
  std::vector<uint8_t> orientation;      // angles before the quality cut (NR x NC)
  std::vector<uint8_t> quality;          // smoothed quality 0..255 (NR x NC)
  std::vector<uint8_t> orientationKept;  // angles after the quality cut and crop (NR x NC)
  std::vector<uint8_t> firstStage;       // first-stage output (rows x cols)
  std::vector<uint8_t> oriented;         // oriented-filter output (rows x cols)
};

// Fills `work` (rows x cols) with the class codes 0, 2, 10, 16, 48 of the
// input. The input is never changed. Refuses a missing input or work image or
// a side below 1 (code 25) and a side above the image limit (code 26) before
// touching anything. May raise code 3; the work image then holds partial
// results.
void enhanceImage(const uint8_t* pixels, uint8_t* work, int32_t rows, int32_t cols, EnhanceTrace* trace = nullptr);

}  // namespace ridgekit::scoring
