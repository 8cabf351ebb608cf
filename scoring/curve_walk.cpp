#include "scoring/curve_walk.h"

#include <cstddef>

#include "scoring/skeleton.h"

namespace ridgekit::scoring {

int64_t markCurves(uint8_t* work, int32_t rows, int32_t cols, uint8_t bit) {
  const std::size_t total = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
  int64_t count = 0;
  for (std::size_t i = 0; i < total; ++i) {
    if ((work[i] & bit) != 0) {
      work[i] |= kScratchMark;
      ++count;
    } else {
      work[i] &= static_cast<uint8_t>(~kScratchMark);
    }
  }
  return count;
}

void clearMarks(uint8_t* work, int32_t rows, int32_t cols) {
  const std::size_t total = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
  for (std::size_t i = 0; i < total; ++i) work[i] &= static_cast<uint8_t>(~kScratchMark);
}

}  // namespace ridgekit::scoring
