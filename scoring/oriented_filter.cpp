#include "scoring/oriented_filter.h"

#include <cstddef>

#include "scoring/block_grid.h"
#include "scoring/int_math.h"
#include "scoring/smooth_non_zero.h"
#include "scoring/squash_table.h"

namespace ridgekit::scoring {
namespace {

// Learned line filter: taps 0..22 across the ridges, 23..34 along them.
constexpr int32_t kLineWeights[kLineTaps] = {
    -4,   -346, -209, -204, -541, -1292, -158, -2022, -2929, 0,    1955, 1818, 1815, 344, -2920, -2160, -317, -1065,
    -700, -37,  -441, -169, -123, 2110,  -44,  1106,  656,   1482, 916,  711,  1531, 569, 941,   174,   2114};
// Offset that centres the unit's input: (f >> 8) - 1022.
constexpr int64_t kInputOffset = -1022;
// Value of taps that fall outside the image.
constexpr int64_t kOutsideValue = 128;

// Class 2 (ridges at about 22 degrees); classes 4, 6 and 8 are its mirrors.
constexpr TapOffset kClass2[kLineTaps] = {
    {-10, 5}, {-9, 4},  {-8, 4},  {-7, 3},  {-6, 3}, {-5, 2}, {-4, 2}, {-4, 2}, {-3, 1}, {-2, 1}, {-1, 0},  {0, 0},
    {1, 0},   {2, -1},  {3, -1},  {4, -2},  {4, -2}, {5, -2}, {6, -3}, {7, -3}, {8, -4}, {9, -4}, {10, -5}, {-2, -5},
    {-2, -4}, {-2, -4}, {-1, -3}, {-1, -2}, {0, -1}, {0, 1},  {1, 2},  {1, 3},  {2, 4},  {2, 4},  {2, 5}};

// Steps -11..11 scaled by cos 45 degrees and rounded, so that the diagonal
// taps keep the same Euclidean spacing as the taps of the axis classes.
constexpr int32_t kDiagonalSteps[23] = {-8, -7, -6, -6, -5, -4, -4, -3, -2, -1, -1, 0, 1, 1, 2, 3, 4, 4, 5, 6, 6, 7, 8};

using Taps = std::array<TapOffset, kLineTaps>;

constexpr std::array<Taps, 9> buildTapTables() {
  std::array<Taps, 9> t{};
  for (int i = 0; i < 23; ++i) {
    t[1][static_cast<std::size_t>(i)] = {i - 11, 0};
    t[5][static_cast<std::size_t>(i)] = {0, i - 11};
  }
  for (int i = 0; i < 12; ++i) {
    const int32_t step = i < 6 ? i - 6 : i - 5;
    t[1][static_cast<std::size_t>(23 + i)] = {0, step};
    t[5][static_cast<std::size_t>(23 + i)] = {step, 0};
  }
  for (std::size_t i = 0; i < kLineTaps; ++i) {
    const TapOffset o = kClass2[i];
    t[2][i] = o;
    t[8][i] = {o.dy, -o.dx};
    const TapOffset four = i < 23 ? TapOffset{-o.dx, -o.dy} : TapOffset{o.dx, o.dy};
    t[4][i] = four;
    t[6][i] = {four.dy, -four.dx};
  }
  for (std::size_t i = 0; i < 23; ++i) {
    const int32_t d = kDiagonalSteps[i];
    t[3][i] = {d, -d};
    t[7][i] = {d, d};
  }
  for (std::size_t i = 0; i < 12; ++i) {
    const int32_t d = kDiagonalSteps[i < 6 ? 5 + i : 6 + i];
    t[3][23 + i] = {d, d};
    t[7][23 + i] = {d, -d};
  }
  return t;
}

constexpr std::array<Taps, 9> kTapTables = buildTapTables();

constexpr int32_t outputOfSquashInput(int64_t s) {
  const int64_t z = squash(s);
  return clampByte(((z * 2106) / 2048 - 60) / 8);
}

using OutputTable = SquashOutputTable<outputOfSquashInput>;
static_assert(OutputTable::matchesFormula(3000));

// The filter's output 0..255 for a tap sum f.
int32_t lineOutput(int64_t f) { return OutputTable::at((f >> 8) + kInputOffset); }

}  // namespace

int32_t orientationClass(int32_t angle) {
  const int32_t k = (2 * angle + 22) / 45 + 1;
  return k == 9 ? 1 : k;
}

const std::array<TapOffset, kLineTaps>& lineTapOffsets(int32_t orientationClass) {
  return kTapTables[static_cast<std::size_t>(orientationClass >= 1 && orientationClass <= 8 ? orientationClass : 0)];
}

void orientedFilter(uint8_t* image, const uint8_t* omap, int32_t rows, int32_t cols, int32_t blockCols) {
  // Pointer offsets of every class's taps for the interior fast path.
  std::ptrdiff_t offsets[9][kLineTaps] = {};
  for (int32_t k = 1; k <= 8; ++k) {
    for (int t = 0; t < kLineTaps; ++t) {
      const TapOffset o = kTapTables[static_cast<std::size_t>(k)][static_cast<std::size_t>(t)];
      offsets[k][t] = static_cast<std::ptrdiff_t>(o.dy) * cols + o.dx;
    }
  }
  // One block's run of a row at a time: all its pixels share one class, so
  // inside the interior the 35 tap sums of 16 pixels are formed together
  // (each pixel's sum is the same as on its own; only the upper nibbles are
  // read, which the in-place writes below never change).
  constexpr int32_t kRun = 16;
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* orow = omap + static_cast<std::ptrdiff_t>(BlockGrid::blockOf(y)) * blockCols;
    uint8_t* row = image + static_cast<std::ptrdiff_t>(y) * cols;
    const bool rowInterior = y >= 11 && y <= rows - 12;
    for (int32_t x0 = 0; x0 < cols; x0 += kBlockSize) {
      const int32_t x1 = x0 + kBlockSize < cols ? x0 + kBlockSize : cols;  // exclusive
      const uint8_t a = orow[BlockGrid::blockOf(x0)];
      if (a == 0) {
        for (int32_t x = x0; x < x1; ++x) row[x] &= 0xF0;
        continue;
      }
      const int32_t k = orientationClass(a);
      if (k < 1 || k > 8) {  // cannot happen for angles 1..180; its sum would be 0
        const int32_t o = lineOutput(0) >> 4;
        for (int32_t x = x0; x < x1; ++x) row[x] = static_cast<uint8_t>(row[x] == 0 ? 0 : (row[x] & 0xF0) | o);
        continue;
      }
      int64_t sums[kRun] = {};
      const bool fast = rowInterior && x0 >= 11 && x0 + kRun - 1 <= cols - 12;
      if (fast) {
        int32_t acc[kRun] = {};
        const std::ptrdiff_t* off = offsets[k];
        for (int t = 0; t < kLineTaps; ++t) {
          const uint8_t* src = row + x0 + off[t];
          // Weights and values both fit 16 bits: the compiler can use
          // 16 x 16 -> 32-bit multiplies (the product is the same).
          const auto w = static_cast<int16_t>(kLineWeights[t]);
          for (int32_t i = 0; i < kRun; ++i) acc[i] += w * static_cast<int16_t>(src[i] & 0xF0);
        }
        for (int32_t i = 0; i < kRun; ++i) sums[i] = acc[i];
      }
      for (int32_t x = x0; x < x1; ++x) {
        if (row[x] == 0) continue;
        int64_t f = 0;
        if (fast) {
          f = sums[x - x0];
        } else if (rowInterior && x >= 11 && x <= cols - 12) {
          const uint8_t* centre = row + x;
          const std::ptrdiff_t* off = offsets[k];
          for (int t = 0; t < kLineTaps; ++t) f += static_cast<int64_t>(kLineWeights[t]) * (centre[off[t]] & 0xF0);
        } else {
          const Taps& taps = kTapTables[static_cast<std::size_t>(k)];
          for (std::size_t t = 0; t < kLineTaps; ++t) {
            const int32_t yy = y + taps[t].dy;
            const int32_t xx = x + taps[t].dx;
            const int64_t v = yy < 0 || yy >= rows || xx < 0 || xx >= cols
                                  ? kOutsideValue
                                  : (image[static_cast<std::ptrdiff_t>(yy) * cols + xx] & 0xF0);
            f += static_cast<int64_t>(kLineWeights[t]) * v;
          }
        }
        const int32_t o = lineOutput(f);
        row[x] = static_cast<uint8_t>((row[x] & 0xF0) | (o >> 4));
      }
    }
  }
  const std::size_t total = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
  for (std::size_t i = 0; i < total; ++i) image[i] = static_cast<uint8_t>(image[i] << 4);
  smoothNonZero(image, rows, cols);
}

}  // namespace ridgekit::scoring
