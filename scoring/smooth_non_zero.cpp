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
constexpr uint32_t kDiagonalWeight = 630099;
constexpr uint32_t kEdgeWeight = 1038857;
constexpr uint32_t kCentreWeight = 1712786;
constexpr int kShift = 23;

// The weighted sum is at most (2^23 + 2) x 255 < 2^32, so it fits 32-bit
// unsigned arithmetic. Each weight is split into its high and low 16 bits:
// the high part's sum fits 16 bits and the low weights multiply 16-bit
// operands, products that vector units form directly (a 32-bit product of
// a constant takes long shift-and-add chains there).
static_assert((4 * uint64_t{kDiagonalWeight} + 4 * uint64_t{kEdgeWeight} + kCentreWeight) * 255 <= UINT32_MAX);
constexpr uint16_t kDiagonalHigh = kDiagonalWeight >> 16;
constexpr uint16_t kEdgeHigh = kEdgeWeight >> 16;
constexpr uint16_t kCentreHigh = kCentreWeight >> 16;
constexpr uint16_t kDiagonalLow = kDiagonalWeight & 0xFFFF;
constexpr uint16_t kEdgeLow = kEdgeWeight & 0xFFFF;
constexpr uint16_t kCentreLow = kCentreWeight & 0xFFFF;
static_assert((4 * kDiagonalHigh + 4 * kEdgeHigh + kCentreHigh) * 255 <= UINT16_MAX);

// Pixels smoothed together: a fixed count the compiler turns into vector code.
constexpr int32_t kChunk = 16;

inline uint8_t smoothed(const uint8_t* up, const uint8_t* mid, const uint8_t* down, int32_t x) {
  const auto diagonal = static_cast<uint16_t>(up[x - 1] + up[x + 1] + down[x - 1] + down[x + 1]);
  const auto edge = static_cast<uint16_t>(up[x] + down[x] + mid[x - 1] + mid[x + 1]);
  const uint16_t centre = mid[x];
  const auto high = static_cast<uint16_t>(kDiagonalHigh * diagonal + kEdgeHigh * edge + kCentreHigh * centre);
  const uint32_t low = uint32_t{kDiagonalLow} * diagonal + uint32_t{kEdgeLow} * edge + uint32_t{kCentreLow} * centre;
  const uint32_t sum = (uint32_t{high} << 16) + low;
  return centre == 0 ? 0 : static_cast<uint8_t>(sum >> kShift);
}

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
    int32_t x = 1;
    for (; x + kChunk <= cols - 1; x += kChunk) {
      // Results gather in a local array first: the compiler cannot tell that
      // out does not overlap the image rows.
      uint8_t chunk[kChunk];
      for (int32_t k = 0; k < kChunk; ++k) chunk[k] = smoothed(up, mid, down, x + k);
      std::memcpy(out + x, chunk, kChunk);
    }
    for (; x < cols - 1; ++x) out[x] = smoothed(up, mid, down, x);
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
