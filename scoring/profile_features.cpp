#include "scoring/profile_features.h"

#include <cstddef>
#include <new>

#include "base/error_registry.h"
#include "scoring/curve_walk.h"
#include "scoring/feature_stats.h"
#include "scoring/int_math.h"

namespace ridgekit::scoring {
namespace {

// Daubechies wavelet with 8 vanishing moments (16 taps), scaled by
// 2^18 / sqrt(2) = 185364 so that with the level divisor 2^18 every level
// keeps the scale of its input (the low-pass taps sum to exactly 262144).
constexpr int32_t kWaveletLow[kWaveletTaps] = {10087, 57995, 125237, 108504, -2934, -52646, 88,  23865,
                                               -3220, -8172, 2592,   1621,   -903,  -73,    125, -22};
// Its quadrature mirror: high[j] = (-1)^j low[15 - j] (the taps sum to 0).
constexpr int32_t kWaveletHigh[kWaveletTaps] = {-22,   -125, -73,    903,  1621,   -2592,   -8172, 3220,
                                                23865, -88,  -52646, 2934, 108504, -125237, 57995, -10087};
constexpr int64_t kLevelDivisor = 262144;
// Grey values enter the first level multiplied by this, for resolution.
constexpr int64_t kInputScale = 32;

}  // namespace

const int32_t* waveletHighTaps() { return kWaveletHigh; }
const int32_t* waveletLowTaps() { return kWaveletLow; }

void waveletStatistics(const std::vector<int64_t>& profile, int32_t* out) {
  const std::size_t m = profile.size();
  std::vector<int64_t> values;
  std::vector<int64_t> detail;
  std::vector<int64_t> approx;
  try {
    values = profile;
    // A profile of fewer than 2 values gives empty lists: nothing to fail.
    detail.resize(m / 2);
    approx.resize(m / 2);
  } catch (const std::bad_alloc&) {
    base::raiseError(base::kOutOfMemory);
    return;
  }
  for (int64_t& v : values) v *= kInputScale;
  std::size_t n = m;
  for (int level = 0; level < kWaveletLevels; ++level) {
    n /= 2;
    for (std::size_t i = 0; i < n; ++i) {
      int64_t high = 0;
      int64_t low = 0;
      for (std::size_t j = 0; j < kWaveletTaps && j <= 2 * i; ++j) {
        high += kWaveletHigh[j] * values[2 * i - j];
        low += kWaveletLow[j] * values[2 * i - j];
      }
      detail[i] = divRound(high, kLevelDivisor);
      approx[i] = divRound(low, kLevelDivisor);
    }
    out[2 * level] = toFeature(roundedMeanMagnitude(detail.data(), n));
    out[2 * level + 1] = toFeature(roundedVariance(detail.data(), n));
    for (std::size_t i = 0; i < n; ++i) values[i] = approx[i];
  }
  out[10] = toFeature(roundedMeanMagnitude(values.data(), n));
  out[11] = toFeature(roundedVariance(values.data(), n));
}

void profileStatistics(const uint8_t* input, uint8_t* work, int32_t rows, int32_t cols, uint8_t bit, int32_t* out) {
  const int64_t length = markCurves(work, rows, cols, bit);
  if (length == 0) return;
  std::vector<int64_t> profile;
  try {
    profile.reserve(static_cast<std::size_t>(length));
  } catch (const std::bad_alloc&) {
    clearMarks(work, rows, cols);
    base::raiseError(base::kOutOfMemory);
    return;
  }
  walkCurves(work, rows, cols,
             [&](int32_t y, int32_t x) { profile.push_back(input[static_cast<std::ptrdiff_t>(y) * cols + x]); });
  out[0] = toFeature(roundedMean(profile.data(), profile.size()));
  out[1] = toFeature(roundedVariance(profile.data(), profile.size()));
  waveletStatistics(profile, out + 2);
}

}  // namespace ridgekit::scoring
