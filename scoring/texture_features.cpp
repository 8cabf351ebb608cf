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

}  // namespace

void lbpHistogram(const uint8_t* input, const uint8_t* work, int32_t rows, int32_t cols, int32_t radius, int32_t* out) {
  int64_t counters[256] = {};
  int64_t n = 0;
  const std::ptrdiff_t far = static_cast<std::ptrdiff_t>(radius) * cols;
  for (int32_t y = radius; y < rows - radius; ++y) {
    const std::ptrdiff_t base = static_cast<std::ptrdiff_t>(y) * cols;
    for (int32_t x = radius; x < cols - radius; ++x) {
      if (work[base + x] == 0) continue;
      const uint8_t* p = input + base + x;
      const int c = *p;
      const uint32_t code =
          static_cast<uint32_t>(p[-cols - 1] > c) | (static_cast<uint32_t>(p[-far] > c) << 1) |
          (static_cast<uint32_t>(p[-cols + 1] > c) << 2) | (static_cast<uint32_t>(p[radius] > c) << 3) |
          (static_cast<uint32_t>(p[cols + 1] > c) << 4) | (static_cast<uint32_t>(p[far] > c) << 5) |
          (static_cast<uint32_t>(p[cols - 1] > c) << 6) | (static_cast<uint32_t>(p[-radius] > c) << 7);
      ++counters[code];
      ++n;
    }
  }
  histogramEntries(counters, n, 1, kLbpClasses, kLbpClassCount, out);
}

uint32_t phaseCode(const uint8_t* input, int32_t cols, int32_t y, int32_t x) {
  return static_cast<uint32_t>(phasePair(input, cols, y, x, 4, 1) + 4 * phasePair(input, cols, y, x, 0, 1) +
                               16 * phasePair(input, cols, y, x, 1, 1) + 64 * phasePair(input, cols, y, x, 1, 0));
}

namespace {

// Filter-sign pair of one direction from the 25 window values: since the
// kernels repeat every 5 entries, each sum is A[c] (or B[c]) times the sum of
// the window values whose index r s + k t is c modulo 5 (exactly equal).
template <int S, int T>
inline uint32_t phasePairFast(const int32_t (&w)[5][5]) {
  int32_t sums[5] = {};
#pragma GCC unroll 5
  for (int r = 0; r < 5; ++r) {
#pragma GCC unroll 5
    for (int k = 0; k < 5; ++k) sums[(r * S + k * T) % 5] += w[r][k];
  }
  int32_t ra = 0;
  int32_t rb = 0;
#pragma GCC unroll 5
  for (int c = 0; c < 5; ++c) {
    ra += kPhaseKernelA[c] * sums[c];
    rb += kPhaseKernelB[c] * sums[c];
  }
  return 2u * (ra >= 0 ? 1u : 0u) + (rb >= 0 ? 1u : 0u);
}

}  // namespace

void phaseHistogram(const uint8_t* input, const uint8_t* work, int32_t rows, int32_t cols, int32_t* out) {
  int64_t counters[256] = {};
  int64_t n = 0;
  for (int32_t y = 2; y < rows - 2; ++y) {
    const std::ptrdiff_t base = static_cast<std::ptrdiff_t>(y) * cols;
    for (int32_t x = 2; x < cols - 2; ++x) {
      if (work[base + x] == 0) continue;
      int32_t w[5][5];
      for (int r = 0; r < 5; ++r) {
        const uint8_t* row = input + base + static_cast<std::ptrdiff_t>(r - 2) * cols + (x - 2);
        for (int k = 0; k < 5; ++k) w[r][k] = row[k];
      }
      const uint32_t code = phasePairFast<4, 1>(w) + 4u * phasePairFast<0, 1>(w) + 16u * phasePairFast<1, 1>(w) +
                            64u * phasePairFast<1, 0>(w);
      ++counters[code];
      ++n;
    }
  }
  histogramEntries(counters, n, 2, kPhaseClasses, kPhaseClassCount, out);
}

}  // namespace ridgekit::scoring
