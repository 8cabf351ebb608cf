#include "scoring/curve_walk.h"

#include <cstddef>
#include <cstring>

#include "scoring/byte_words.h"
#include "scoring/skeleton.h"

namespace ridgekit::scoring {
namespace {

constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
constexpr uint64_t kHigh = 0x8080808080808080ULL;
constexpr uint64_t kMarks = kEveryByte * kScratchMark;
static_assert(kScratchMark == 0x04, "the byte-wise marking below shifts the high bit down to bit 2");

}  // namespace

// Eight pixels at a time in one 64-bit word: a byte is non-zero after `& bit`
// exactly when its high bit is set in ((t & 0x7F..) + 0x7F..) | t, with no
// carries between bytes; that bit moved down to bit 2 is the byte's mark.
int64_t markCurves(uint8_t* work, int32_t rows, int32_t cols, uint8_t bit) {
  const std::size_t total = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
  const uint64_t bits = kEveryByte * bit;
  int64_t count = 0;
  std::size_t i = 0;
  for (; i + 8 <= total; i += 8) {
    uint64_t w = 0;
    std::memcpy(&w, work + i, sizeof w);
    const uint64_t t = w & bits;
    const uint64_t nonZero = (((t & kLow7) + kLow7) | t) & kHigh;
    // The bytes' 0/1 flags summed into the top byte by one multiplication.
    count += static_cast<int64_t>(((nonZero >> 7) * kEveryByte) >> 56);
    w = (w & ~kMarks) | (nonZero >> 5);
    std::memcpy(work + i, &w, sizeof w);
  }
  for (; i < total; ++i) {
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
  std::size_t i = 0;
  for (; i + 8 <= total; i += 8) {
    uint64_t w = 0;
    std::memcpy(&w, work + i, sizeof w);
    w &= ~kMarks;
    std::memcpy(work + i, &w, sizeof w);
  }
  for (; i < total; ++i) work[i] &= static_cast<uint8_t>(~kScratchMark);
}

}  // namespace ridgekit::scoring
