// The first-stage filter: a small learned unit over every foreground block
// (3 x 3 convolution plus a bias from the block's grey histogram, squashed
// into a grey value, ridges dark), followed by smoothNonZero.
#pragma once

#include <cstdint>

#include "scoring/first_stage_tables.h"

namespace ridgekit::scoring {

// Fills dst (rows x cols) from src over the blocks of `mask` (NR x NC);
// pixels outside foreground windows are 128. May raise code 3.
void firstStageFilter(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int32_t rows, int32_t cols,
                      int32_t blockCols, const FirstStageCoefficients& coefficients = kFirstStage);

// The unit's output for an accumulated sum f (bias + convolution).
int32_t firstStageOutput(int64_t f);

}  // namespace ridgekit::scoring
