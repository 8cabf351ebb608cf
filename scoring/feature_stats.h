// Small statistics on integer lists and rotation folding of 8-bit codes,
// shared by the feature families.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scoring/int_math.h"

namespace ridgekit::scoring {

// Frequencies are scaled by this per unit, so each histogram sums to about it.
inline constexpr int64_t kFrequencyScale = 53687;

// Each returns 0 for an empty list.
inline int64_t roundedMean(const int64_t* v, std::size_t n) {
  if (n == 0) return 0;
  int64_t sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += v[i];
  return divRound(sum, static_cast<int64_t>(n));
}
inline int64_t roundedVariance(const int64_t* v, std::size_t n) {
  if (n == 0) return 0;
  const int64_t m = roundedMean(v, n);
  int64_t sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += (v[i] - m) * (v[i] - m);
  return divRound(sum, static_cast<int64_t>(n));
}
inline int64_t roundedMeanMagnitude(const int64_t* v, std::size_t n) {
  if (n == 0) return 0;
  int64_t sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += v[i] < 0 ? -v[i] : v[i];
  return divRound(sum, static_cast<int64_t>(n));
}

// Index of the entry closest to v; the lowest index on ties.
template <std::size_t N>
int32_t nearestIndex(int64_t v, const int32_t (&list)[N]) {
  int32_t best = 0;
  int64_t bestDistance = -1;
  for (std::size_t i = 0; i < N; ++i) {
    const int64_t d = list[i] > v ? list[i] - v : v - list[i];
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = static_cast<int32_t>(i);
    }
  }
  return best;
}

// Smallest value among an 8-bit code and its rotations left by step bits.
constexpr uint32_t smallestRotation(uint32_t v, int step) {
  uint32_t best = v;
  uint32_t r = v;
  for (int i = 1; i < 8 / step; ++i) {
    r = ((r << step) | (r >> (8 - step))) & 0xFFu;
    best = r < best ? r : best;
  }
  return best;
}

// Adds every code's counter to its class representative (the smallest rotation).
inline void foldByRotation(int64_t (&counters)[256], int step) {
  for (uint32_t v = 0; v < 256; ++v) {
    const uint32_t w = smallestRotation(v, step);
    if (w != v) counters[w] += counters[v];
  }
}

// Saturates a 64-bit feature value into a feature entry.
constexpr int32_t toFeature(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

}  // namespace ridgekit::scoring
