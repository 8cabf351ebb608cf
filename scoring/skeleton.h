// Class codes of the work image, and thinning of each class to curves.
#pragma once

#include <cstdint>

namespace ridgekit::scoring {

// Bits of a work-image pixel after enhancement.
inline constexpr uint8_t kDarkClass = 2;
inline constexpr uint8_t kScratchMark = 4;  // temporary; clear whenever an operation returns
inline constexpr uint8_t kDarkSkeleton = 8;
inline constexpr uint8_t kBrightClass = 16;
inline constexpr uint8_t kBrightSkeleton = 32;

// Splits the oriented-filter output into dark (10) and bright (48) pixels of
// foreground blocks; background blocks and the outer rows and columns get 0.
void markClasses(uint8_t* image, int32_t rows, int32_t cols, const uint8_t* omap, int32_t blockCols);

// Guo-Hall thinning of the pixels carrying `bit` (8 or 32) to one-pixel-wide
// curves; only rows 1..rows-2 and columns 1..cols-2 change.
void thinClass(uint8_t* image, int32_t rows, int32_t cols, uint8_t bit);

// Clears `bit` on every pixel with more than two neighbours carrying it
// (raster order, in place), so that every curve has two ends.
void cutJunctions(uint8_t* image, int32_t rows, int32_t cols, uint8_t bit);

}  // namespace ridgekit::scoring
