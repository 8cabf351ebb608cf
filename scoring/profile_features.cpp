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

namespace {

// Level outputs [from, to) summed in 64-bit integers, taps running off the
// start of the profile left out.
void levelInIntegers(const int64_t* values, std::size_t from, std::size_t to, int64_t* detail, int64_t* approx) {
  for (std::size_t i = from; i < to; ++i) {
    int64_t high = 0;
    int64_t low = 0;
    for (std::size_t j = 0; j < kWaveletTaps && j <= 2 * i; ++j) {
      high += kWaveletHigh[j] * values[2 * i - j];
      low += kWaveletLow[j] * values[2 * i - j];
    }
    detail[i] = divRound(high, kLevelDivisor);
    approx[i] = divRound(low, kLevelDivisor);
  }
}

// divRound(a, kLevelDivisor) without a branch on the sign, for |a| < 2^62:
// the magnitude is rounded and the sign put back.
int64_t divRoundLevel(int64_t a) {
  const int64_t sign = a < 0 ? -1 : 0;
  const int64_t magnitude = (a ^ sign) - sign;
  const int64_t q = (magnitude + kLevelDivisor / 2) / kLevelDivisor;
  return (q ^ sign) - sign;
}

// Outputs computed together in the blocks of levelInDoubles.
constexpr std::size_t kBlock = 8;
// Magnitude bound on a level's inputs for levelInDoubles (see there).
constexpr int64_t kDoubleExactInput = int64_t{1} << 33;

// The same sums for outputs [from, to), all taps inside the profile (from >= 8),
// in doubles: the sum of the taps' magnitudes is below 2^19, so with inputs
// of at most 2^33 every product and partial sum is an integer below 2^52 and
// every double operation is exact, whatever its order. Splitting the inputs
// into even and odd halves makes each tap's inputs contiguous over a block of
// outputs, which lets the compiler use vector arithmetic. Returns the first
// output not computed (the tail of a partial block).
std::size_t levelInDoubles(const std::vector<double>& even, const std::vector<double>& odd, std::size_t from,
                           std::size_t to, int64_t* detail, int64_t* approx) {
  std::size_t i = from;
  for (; i + kBlock <= to; i += kBlock) {
    double high[kBlock] = {};
    double low[kBlock] = {};
    // Tap 2u takes value 2(i - u) = even[i - u], tap 2u + 1 value 2(i - u) - 1 = odd[i - u - 1].
    for (std::size_t u = 0; u < kWaveletTaps / 2; ++u) {
      const double highEven = kWaveletHigh[2 * u];
      const double highOdd = kWaveletHigh[2 * u + 1];
      const double lowEven = kWaveletLow[2 * u];
      const double lowOdd = kWaveletLow[2 * u + 1];
      const double* e = even.data() + (i - u);
      const double* o = odd.data() + (i - u - 1);
      for (std::size_t k = 0; k < kBlock; ++k) {
        high[k] += highEven * e[k];
        high[k] += highOdd * o[k];
        low[k] += lowEven * e[k];
        low[k] += lowOdd * o[k];
      }
    }
    for (std::size_t k = 0; k < kBlock; ++k) {
      detail[i + k] = divRoundLevel(static_cast<int64_t>(high[k]));
      approx[i + k] = divRoundLevel(static_cast<int64_t>(low[k]));
    }
  }
  return i;
}

}  // namespace

void waveletStatistics(const std::vector<int64_t>& profile, int32_t* out) {
  const std::size_t m = profile.size();
  std::vector<int64_t> values;
  std::vector<int64_t> detail;
  std::vector<int64_t> approx;
  std::vector<double> even;
  std::vector<double> odd;
  try {
    values = profile;
    // A profile of fewer than 2 values gives empty lists: nothing to fail.
    detail.resize(m / 2);
    approx.resize(m / 2);
    even.resize(m / 2);
    odd.resize(m / 2);
  } catch (const std::bad_alloc&) {
    base::raiseError(base::kOutOfMemory);
    return;
  }
  for (int64_t& v : values) v *= kInputScale;
  std::size_t n = m;
  for (int level = 0; level < kWaveletLevels; ++level) {
    n /= 2;
    // The first outputs have taps off the start of the profile.
    const std::size_t head = n < kWaveletTaps / 2 ? n : kWaveletTaps / 2;
    levelInIntegers(values.data(), 0, head, detail.data(), approx.data());
    bool exact = true;
    for (std::size_t t = 0; t < n; ++t) {
      const int64_t a = values[2 * t];
      const int64_t b = values[2 * t + 1];
      exact = exact && a <= kDoubleExactInput && a >= -kDoubleExactInput && b <= kDoubleExactInput &&
              b >= -kDoubleExactInput;
      even[t] = static_cast<double>(a);
      odd[t] = static_cast<double>(b);
    }
    const std::size_t done = exact ? levelInDoubles(even, odd, head, n, detail.data(), approx.data()) : head;
    levelInIntegers(values.data(), done, n, detail.data(), approx.data());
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
