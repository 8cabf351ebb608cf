#include "scoring/smooth_non_zero.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "base/error_registry.h"

namespace ridgekit::scoring {
namespace {

// A sampled Gaussian in 23-bit fixed point: diagonal, edge and centre weights
// (4 x 630099 + 4 x 1038857 + 1712786 = 2^23 + 2).
constexpr int64_t kDiagonalWeight = 630099;
constexpr int64_t kEdgeWeight = 1038857;
constexpr int64_t kCentreWeight = 1712786;
constexpr int kShift = 23;

}  // namespace

void smoothNonZero(uint8_t* image, int32_t rows, int32_t cols) {
  if (rows < 3 || cols < 3) return;
  const auto width = static_cast<std::size_t>(cols);
  std::vector<uint8_t> buffer;
  try {
    buffer.resize(2 * width);
  } catch (const std::bad_alloc&) {
    base::raiseError(base::kOutOfMemory);
    return;
  }
  // Row y's results wait in buffer half y % 2 and are written back once row
  // y + 1 has been computed, so every result sees only unsmoothed values.
  for (int32_t y = 1; y < rows - 1; ++y) {
    const uint8_t* up = image + static_cast<std::ptrdiff_t>(y - 1) * cols;
    const uint8_t* mid = up + cols;
    const uint8_t* down = mid + cols;
    uint8_t* out = buffer.data() + static_cast<std::size_t>(y % 2) * width;
    for (int32_t x = 1; x < cols - 1; ++x) {
      if (mid[x] == 0) {
        out[x] = 0;
        continue;
      }
      const int64_t diagonal = up[x - 1] + up[x + 1] + down[x - 1] + down[x + 1];
      const int64_t edge = up[x] + down[x] + mid[x - 1] + mid[x + 1];
      out[x] =
          static_cast<uint8_t>((kDiagonalWeight * diagonal + kEdgeWeight * edge + kCentreWeight * mid[x]) >> kShift);
    }
    if (y > 1) {
      const uint8_t* previous = buffer.data() + static_cast<std::size_t>((y - 1) % 2) * width;
      std::memcpy(image + static_cast<std::ptrdiff_t>(y - 1) * cols + 1, previous + 1, width - 2);
    }
  }
  const int32_t last = rows - 2;
  std::memcpy(image + static_cast<std::ptrdiff_t>(last) * cols + 1,
              buffer.data() + static_cast<std::size_t>(last % 2) * width + 1, width - 2);
}

}  // namespace ridgekit::scoring
