#include "scoring/texture_features.h"

#include <cstddef>

#include "scoring/feature_stats.h"

namespace ridgekit::scoring {
namespace {

// Smallest member of each class of 8-bit codes under one-bit rotation.
constexpr int32_t kLbpClasses[kLbpClassCount] = {0,  1,  3,  5,  7,  9,  11, 13, 15,  17,  19,  21,
                                                 23, 25, 27, 29, 31, 37, 39, 43, 45,  47,  51,  53,
                                                 55, 59, 61, 63, 85, 87, 91, 95, 111, 119, 127, 255};
// Smallest member of each class under two-bit rotation.
constexpr int32_t kPhaseClasses[kPhaseClassCount] = {
    0,  1,  2,  3,  5,  6,   7,   9,   10,  11,  13,  14,  15,  17,  18,  19,  21,  22,  23,  25,  26,  27, 29, 30,
    31, 34, 35, 37, 38, 39,  41,  42,  43,  45,  46,  47,  51,  53,  54,  55,  57,  58,  59,  61,  62,  63, 85, 86,
    87, 90, 91, 94, 95, 102, 103, 106, 107, 110, 111, 119, 122, 123, 126, 127, 170, 171, 175, 187, 191, 255};

// Real and imaginary parts of exp(2 pi i n / 5) scaled by 1024, repeating
// every 5 entries so that index 4 r + k runs along the anti-diagonal; the
// rounded taps of each period sum to exactly 0, so flat areas give no sign.
constexpr int32_t kPhaseKernelA[25] = {1024, 316, -828, -828, 316,  1024, 316, -828, -828, 316,  1024, 316, -828,
                                       -828, 316, 1024, 316,  -828, -828, 316, 1024, 316,  -828, -828, 316};
constexpr int32_t kPhaseKernelB[25] = {0,    974,  602, -602, -974, 0,    974,  602, -602, -974, 0,    974, 602,
                                       -602, -974, 0,   974,  602,  -602, -974, 0,   974,  602,  -602, -974};

void histogramEntries(int64_t (&counters)[256], int64_t n, int step, const int32_t* classes, int count, int32_t* out) {
  if (n == 0) return;
  foldByRotation(counters, step);
  for (int i = 0; i < count; ++i) out[i] = toFeature(counters[classes[i]] * kFrequencyScale / n);
}

int32_t phasePair(const uint8_t* input, int32_t cols, int32_t y, int32_t x, int32_t s, int32_t t) {
  int64_t ra = 0;
  int64_t rb = 0;
  for (int32_t r = 0; r < 5; ++r) {
    const uint8_t* row = input + static_cast<std::ptrdiff_t>(y - 2 + r) * cols + (x - 2);
    for (int32_t k = 0; k < 5; ++k) {
      const auto index = static_cast<std::size_t>(r * s + k * t);
      ra += static_cast<int64_t>(kPhaseKernelA[index]) * row[k];
      rb += static_cast<int64_t>(kPhaseKernelB[index]) * row[k];
    }
  }
  return 2 * (ra >= 0 ? 1 : 0) + (rb >= 0 ? 1 : 0);
}

// Pixels per run of the histogram loops: fixed-length loops over them
// vectorise.
constexpr std::size_t kRun = 32;
constexpr auto kRunLength = static_cast<int32_t>(kRun);

// Counts into counters the codes code(y, x, codes) of the work pixels of the
// rows from..rows - from - 1 and the columns from..cols - from - 1, into n
// their number. code gives the codes of runs of kRun pixels that hold a work
// pixel (the last run of a row ends at its last column and overlaps the one
// before); rows too narrow for a run go through it pixel by pixel.
template <typename Code>
void countCodes(const uint8_t* work, int32_t rows, int32_t cols, int32_t from, Code code, int64_t (&counters)[256],
                int64_t& n) {
  const int32_t end = cols - from;
  for (int32_t y = from; y < rows - from; ++y) {
    const uint8_t* mask = work + static_cast<std::ptrdiff_t>(y) * cols;
    int32_t x = from;
    if (end - from >= kRunLength) {
      while (x < end) {
        const int32_t start = x + kRunLength <= end ? x : end - kRunLength;
        uint8_t any = 0;  // over the whole run: a fixed-length loop vectorises
        for (std::size_t i = 0; i < kRun; ++i)
          any |= mask[static_cast<std::ptrdiff_t>(start) + static_cast<std::ptrdiff_t>(i)];
        if (any != 0) {
          uint8_t codes[kRun];
          code(y, start, codes);
          for (int32_t i = x - start; i < kRunLength; ++i) {
            if (mask[start + i] == 0) continue;
            ++counters[codes[i]];
            ++n;
          }
        }
        x = start + kRunLength;
      }
    }
    for (; x < end; ++x) {
      if (mask[x] == 0) continue;
      uint8_t one[1];
      code(y, x, one);
      ++counters[one[0]];
      ++n;
    }
  }
}

// Binary patterns of the N pixels from p on: bit j is set when neighbour j
// is brighter than the centre.
template <std::size_t N>
void lbpCodes(const uint8_t* p, int32_t cols, int32_t radius, uint8_t (&codes)[N]) {
  const std::ptrdiff_t far = static_cast<std::ptrdiff_t>(radius) * cols;
  for (std::size_t i = 0; i < N; ++i) {
    const uint8_t* q = p + i;
    const uint8_t c = *q;
    codes[i] = static_cast<uint8_t>(
        static_cast<uint32_t>(q[-cols - 1] > c) | (static_cast<uint32_t>(q[-far] > c) << 1) |
        (static_cast<uint32_t>(q[-cols + 1] > c) << 2) | (static_cast<uint32_t>(q[radius] > c) << 3) |
        (static_cast<uint32_t>(q[cols + 1] > c) << 4) | (static_cast<uint32_t>(q[far] > c) << 5) |
        (static_cast<uint32_t>(q[cols - 1] > c) << 6) | (static_cast<uint32_t>(q[-radius] > c) << 7));
  }
}

}  // namespace

void lbpHistogram(const uint8_t* input, const uint8_t* work, int32_t rows, int32_t cols, int32_t radius, int32_t* out) {
  int64_t counters[256] = {};
  int64_t n = 0;
  countCodes(
      work, rows, cols, radius,
      [&](int32_t y, int32_t x, auto& codes) {
        lbpCodes(input + static_cast<std::ptrdiff_t>(y) * cols + x, cols, radius, codes);
      },
      counters, n);
  histogramEntries(counters, n, 1, kLbpClasses, kLbpClassCount, out);
}

uint32_t phaseCode(const uint8_t* input, int32_t cols, int32_t y, int32_t x) {
  return static_cast<uint32_t>(phasePair(input, cols, y, x, 4, 1) + 4 * phasePair(input, cols, y, x, 0, 1) +
                               16 * phasePair(input, cols, y, x, 1, 1) + 64 * phasePair(input, cols, y, x, 1, 0));
}

namespace {

// The phase codes of the N pixels (y, x0) ... (y, x0 + N - 1), all with
// 2 <= x <= cols - 3, into codes. The kernels repeat every 5 entries, so each
// filter is A[c] (or B[c]) times the sum of the window values whose index
// r s + k t is c modulo 5; every sum and product is the same integer as in
// phasePair, only grouped so that neighbouring pixels share work and the
// fixed-length loops vectorise:
// - (1, 0) weighs the window's rows: sum_r A[r] (sum_k w[r][k]) is the
//   5-wide sum of the columns' weighted sums sum_r A[r] w[r][k];
// - (0, 1) weighs its columns: sum_k A[k] times the column sums;
// - (1, 1) and (4, 1) take from each row the value at k = (c - r) mod 5 and
//   k = (c + r) mod 5.
// A[1] = A[4], A[2] = A[3], B[0] = 0, B[4] = -B[1] and B[3] = -B[2] halve
// the products.
template <std::size_t N>
void phaseCodes(const uint8_t* input, int32_t cols, int32_t y, int32_t x0, uint8_t (&codes)[N]) {
  constexpr std::size_t kWidth = N + 4;
  // Sums of up to 10 window values fit in 16 bits, their products in 32.
  int16_t column[kWidth];
  int32_t weightedA[kWidth];
  int32_t weightedB[kWidth];
  const uint8_t* top = input + static_cast<std::ptrdiff_t>(y - 2) * cols + (x0 - 2);
  const auto at = [top, cols](std::size_t r, std::size_t j) -> int16_t {
    return top[static_cast<std::ptrdiff_t>(r) * cols + static_cast<std::ptrdiff_t>(j)];
  };
  const auto weigh = [&](std::size_t j) {
    column[j] = static_cast<int16_t>(at(0, j) + at(1, j) + at(2, j) + at(3, j) + at(4, j));
    const auto outerA = static_cast<int16_t>(at(1, j) + at(4, j));
    const auto innerA = static_cast<int16_t>(at(2, j) + at(3, j));
    const auto outerB = static_cast<int16_t>(at(1, j) - at(4, j));
    const auto innerB = static_cast<int16_t>(at(2, j) - at(3, j));
    weightedA[j] = kPhaseKernelA[0] * at(0, j) + kPhaseKernelA[1] * outerA + kPhaseKernelA[2] * innerA;
    weightedB[j] = kPhaseKernelB[1] * outerB + kPhaseKernelB[2] * innerB;
  };
  for (std::size_t j = 0; j < N; ++j) weigh(j);
  for (std::size_t j = N; j < kWidth; ++j) weigh(j);
  const auto pair = [](int32_t ra, int32_t rb) { return 2 * (ra >= 0 ? 1 : 0) + (rb >= 0 ? 1 : 0); };
  const auto filtered = [&pair](int16_t s0, int16_t s1, int16_t s2, int16_t s3, int16_t s4) {
    const auto outerA = static_cast<int16_t>(s1 + s4);
    const auto innerA = static_cast<int16_t>(s2 + s3);
    const auto outerB = static_cast<int16_t>(s1 - s4);
    const auto innerB = static_cast<int16_t>(s2 - s3);
    return pair(kPhaseKernelA[0] * s0 + kPhaseKernelA[1] * outerA + kPhaseKernelA[2] * innerA,
                kPhaseKernelB[1] * outerB + kPhaseKernelB[2] * innerB);
  };
  const auto sum5 = [](int16_t a, int16_t b, int16_t c, int16_t d, int16_t e) {
    return static_cast<int16_t>(a + b + c + d + e);
  };
  for (std::size_t i = 0; i < N; ++i) {
    const int32_t rows10 =
        pair(weightedA[i] + weightedA[i + 1] + weightedA[i + 2] + weightedA[i + 3] + weightedA[i + 4],
             weightedB[i] + weightedB[i + 1] + weightedB[i + 2] + weightedB[i + 3] + weightedB[i + 4]);
    const int32_t columns01 = filtered(column[i], column[i + 1], column[i + 2], column[i + 3], column[i + 4]);
    // (1, 1): value (r, k) goes to sum (r + k) mod 5.
    const int32_t diagonal11 = filtered(sum5(at(0, i), at(1, i + 4), at(2, i + 3), at(3, i + 2), at(4, i + 1)),
                                        sum5(at(0, i + 1), at(1, i), at(2, i + 4), at(3, i + 3), at(4, i + 2)),
                                        sum5(at(0, i + 2), at(1, i + 1), at(2, i), at(3, i + 4), at(4, i + 3)),
                                        sum5(at(0, i + 3), at(1, i + 2), at(2, i + 1), at(3, i), at(4, i + 4)),
                                        sum5(at(0, i + 4), at(1, i + 3), at(2, i + 2), at(3, i + 1), at(4, i)));
    // (4, 1): value (r, k) goes to sum (k - r) mod 5.
    const int32_t diagonal41 = filtered(sum5(at(0, i), at(1, i + 1), at(2, i + 2), at(3, i + 3), at(4, i + 4)),
                                        sum5(at(0, i + 1), at(1, i + 2), at(2, i + 3), at(3, i + 4), at(4, i)),
                                        sum5(at(0, i + 2), at(1, i + 3), at(2, i + 4), at(3, i), at(4, i + 1)),
                                        sum5(at(0, i + 3), at(1, i + 4), at(2, i), at(3, i + 1), at(4, i + 2)),
                                        sum5(at(0, i + 4), at(1, i), at(2, i + 1), at(3, i + 2), at(4, i + 3)));
    codes[i] = static_cast<uint8_t>(diagonal41 + 4 * columns01 + 16 * diagonal11 + 64 * rows10);
  }
}

}  // namespace

void phaseHistogram(const uint8_t* input, const uint8_t* work, int32_t rows, int32_t cols, int32_t* out) {
  int64_t counters[256] = {};
  int64_t n = 0;
  countCodes(
      work, rows, cols, 2, [&](int32_t y, int32_t x, auto& codes) { phaseCodes(input, cols, y, x, codes); }, counters,
      n);
  histogramEntries(counters, n, 2, kPhaseClasses, kPhaseClassCount, out);
}

}  // namespace ridgekit::scoring
