#include "scoring/first_stage_filter.h"

#include <cstddef>
#include <cstring>

#include "scoring/block_grid.h"
#include "scoring/int_math.h"
#include "scoring/smooth_non_zero.h"
#include "scoring/squash_table.h"

namespace ridgekit::scoring {
namespace {

// Value of pixels outside foreground windows, and of neighbours outside the image.
constexpr uint8_t kMidGrey = 128;
// Offset that centres the unit's input: (f >> 8) + 27045.
constexpr int64_t kInputOffset = 27045;

constexpr int32_t outputOfSquashInput(int64_t s) {
  const int64_t z = squash(s);
  return clampByte((2026 - (z * 2044) / 2048) / 8);
}

using OutputTable = SquashOutputTable<outputOfSquashInput>;
static_assert(OutputTable::matchesFormula(3000));

inline int32_t unitOutput(int64_t f) { return OutputTable::at((f >> 8) + kInputOffset); }

// Pixels convolved together: a fixed count the compiler turns into vector code.
constexpr int32_t kChunk = 16;

// The 3 x 3 convolution of kChunk neighbouring interior pixels from p on,
// for taps that fit 16 bits: each product of a tap and a pixel then is a
// 16 x 16-bit product and the sum stays below 9 x 32768 x 255 < 2^31 in
// magnitude, so 32-bit sums equal the 64-bit ones.
void convolveChunk(const uint8_t* p, std::ptrdiff_t cols, const int16_t* taps, int32_t* conv) {
  const uint8_t* up = p - cols;
  const uint8_t* down = p + cols;
  for (int32_t t = 0; t < kChunk; ++t) {
    conv[t] = taps[0] * int16_t{up[t - 1]} + taps[1] * int16_t{up[t]} + taps[2] * int16_t{up[t + 1]} +
              taps[3] * int16_t{p[t - 1]} + taps[4] * int16_t{p[t]} + taps[5] * int16_t{p[t + 1]} +
              taps[6] * int16_t{down[t - 1]} + taps[7] * int16_t{down[t]} + taps[8] * int16_t{down[t + 1]};
  }
}

}  // namespace

int32_t firstStageOutput(int64_t f) { return unitOutput(f); }

void firstStageFilter(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int32_t rows, int32_t cols,
                      int32_t blockCols, const FirstStageCoefficients& k) {
  std::memset(dst, kMidGrey, static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
  const BlockGrid g = BlockGrid::forImage(rows, cols);
  const bool small = rows < kBlockSize || cols < kBlockSize;
  int16_t taps[9] = {};
  bool narrow = true;
  for (int t = 0; t < 9; ++t) {
    narrow = narrow && k.kernel3[t] >= INT16_MIN && k.kernel3[t] <= INT16_MAX;
    taps[t] = static_cast<int16_t>(narrow ? k.kernel3[t] : 0);
  }
  for (int32_t i = 0; i < g.centreRows; ++i) {
    for (int32_t j = 0; j < g.centreCols && j < blockCols; ++j) {
      if (mask[static_cast<std::ptrdiff_t>(i) * blockCols + j] == 0) continue;
      const int32_t r = BlockGrid::centreOf(i);
      const int32_t c = BlockGrid::centreOf(j);

      const int32_t hr = small ? r : (r < rows - 8 ? r : rows - 8);
      const int32_t hc = small ? c : (c < cols - 8 ? c : cols - 8);
      const int32_t x0 = hc - 7 > 0 ? hc - 7 : 0;
      const int32_t x1 = hc + 7 < cols - 1 ? hc + 7 : cols - 1;
      // Four partial histograms over neighbouring pixels: successive
      // increments of one counter would wait on each other.
      int32_t part[4][16] = {};
      for (int32_t y = hr - 7 > 0 ? hr - 7 : 0; y <= hr + 7 && y < rows; ++y) {
        const uint8_t* row = src + static_cast<std::ptrdiff_t>(y) * cols;
        int32_t x = x0;
        for (; x + 3 <= x1; x += 4) {
          ++part[0][row[x] / 16];
          ++part[1][row[x + 1] / 16];
          ++part[2][row[x + 2] / 16];
          ++part[3][row[x + 3] / 16];
        }
        for (; x <= x1; ++x) ++part[0][row[x] / 16];
      }
      int64_t bias = 0;
      for (int b = 0; b < 16; ++b) {
        const int64_t count = part[0][b] + part[1][b] + part[2][b] + part[3][b];
        bias += (count * 256 * k.histWeight[b]) / k.histDivisor[b];
      }

      const int32_t top = r - 7;
      const int32_t bottom = r + 7 < rows - 1 ? r + 7 : rows - 1;
      const int32_t left = c - 7;
      const int32_t right = c + 7 < cols - 1 ? c + 7 : cols - 1;
      for (int32_t y = top; y <= bottom; ++y) {
        uint8_t* out = dst + static_cast<std::ptrdiff_t>(y) * cols;
        const bool rowEdge = y == 0 || y == rows - 1;
        const uint8_t* mid = src + static_cast<std::ptrdiff_t>(y) * cols;
        int32_t x = left;
        while (x <= right) {
          if (narrow && !rowEdge && x > 0 && x + kChunk <= cols - 1) {
            // kChunk interior pixels from x on (the last read is column x + kChunk).
            const int32_t n = right - x + 1 < kChunk ? right - x + 1 : kChunk;
            int32_t conv[kChunk];
            convolveChunk(mid + x, cols, taps, conv);
            for (int32_t t = 0; t < n; ++t) out[x + t] = static_cast<uint8_t>(unitOutput(bias + conv[t]));
            x += n;
            continue;
          }
          int64_t f = bias;
          if (!rowEdge && x > 0 && x < cols - 1) {
            const uint8_t* up = mid - cols;
            const uint8_t* down = mid + cols;
            f += static_cast<int64_t>(k.kernel3[0]) * up[x - 1] + static_cast<int64_t>(k.kernel3[1]) * up[x] +
                 static_cast<int64_t>(k.kernel3[2]) * up[x + 1] + static_cast<int64_t>(k.kernel3[3]) * mid[x - 1] +
                 static_cast<int64_t>(k.kernel3[4]) * mid[x] + static_cast<int64_t>(k.kernel3[5]) * mid[x + 1] +
                 static_cast<int64_t>(k.kernel3[6]) * down[x - 1] + static_cast<int64_t>(k.kernel3[7]) * down[x] +
                 static_cast<int64_t>(k.kernel3[8]) * down[x + 1];
          } else {
            int t = 0;
            for (int32_t dy = -1; dy <= 1; ++dy) {
              for (int32_t dx = -1; dx <= 1; ++dx, ++t) {
                const int32_t yy = y + dy;
                const int32_t xx = x + dx;
                const int32_t v = yy < 0 || yy >= rows || xx < 0 || xx >= cols
                                      ? kMidGrey
                                      : src[static_cast<std::ptrdiff_t>(yy) * cols + xx];
                f += static_cast<int64_t>(k.kernel3[t]) * v;
              }
            }
          }
          out[x] = static_cast<uint8_t>(unitOutput(f));
          ++x;
        }
      }
    }
  }
  smoothNonZero(dst, rows, cols);
}

}  // namespace ridgekit::scoring
