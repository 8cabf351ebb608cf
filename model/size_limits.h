// The range of image sizes a model accepts. Training widens an unlocked
// range with every image; a locked range only checks.
#pragma once

#include <cstdint>
#include <memory>

namespace ridgekit::model {

struct SizeLimits {
  // The empty range: minimum above maximum in both dimensions.
  uint32_t minRows = 0xFFFFFFFFu;
  uint32_t maxRows = 0;
  uint32_t minCols = 0xFFFFFFFFu;
  uint32_t maxCols = 0;
  bool locked = false;
};

std::unique_ptr<SizeLimits> newSizeLimits();
void resetSizeLimits(SizeLimits& limits);

// Unlocked: widens the range to hold |rows| x |cols|. Locked: raises
// kSizeLimit at the first bound the size passes.
void updateSizeLimits(SizeLimits& limits, int32_t rows, int32_t cols);

}  // namespace ridgekit::model
