/*
 * Computes each feature's (lo, hi) pair over the samples in use, either as their minimum and
 * maximum or as the rounded mean plus and minus kStandardSpread standard deviations. Integer
 * square root and int32 clamping serve the second form.
 */
#include "scoring/input_scaling.h"

#include <algorithm>
#include <limits>

#include "scoring/int_math.h"
#include "scoring/wide_int.h"

namespace ridgekit::scoring {
namespace {

// Integer square root, rounded down.
uint64_t isqrtFloor(uint64_t v) {
  uint64_t root = 0;
  uint64_t bit = uint64_t{1} << 62;
  while (bit > v) bit >>= 2;
  while (bit != 0) {
    if (v >= root + bit) {
      v -= root + bit;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
    bit >>= 2;
  }
  return root;
}

// mean plus or minus 2 spread can leave the int32 range when the values span most of it, so the
// bounds are pinned to its ends.
int32_t clampToInt32(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

void inputRanges(const model::FeatureTable& table, InputScaling scaling, const std::vector<uint8_t>& use,
                 std::vector<int32_t>& lo, std::vector<int32_t>& hi, const std::vector<uint8_t>& ignored) {
  const auto n = static_cast<std::size_t>(table.features);
  const auto m = static_cast<std::size_t>(table.samples);
  lo.assign(n, 0);
  hi.assign(n, 0);
  const auto used = [&](std::size_t i) { return use.empty() || use[i] != 0; };
  for (std::size_t j = 0; j < n; ++j) {
    if (j < ignored.size() && ignored[j] != 0) continue;  // stays at lo = hi = 0
    bool first = true;
    int64_t count = 0, sum = 0;
    for (std::size_t i = 0; i < m; ++i) {
      if (!used(i)) continue;
      const int32_t v = table.values[i * n + j];
      // The first used sample sets both bounds.
      if (first || v < lo[j]) lo[j] = v;
      if (first || v > hi[j]) hi[j] = v;
      first = false;
      ++count;
      sum += v;
    }
    // With no used sample, lo = hi = 0 and the scorer maps the feature to 0.
    if (scaling == InputScaling::kRange || count == 0) continue;
    // Variance about the rounded mean; the squares are summed in 128 bits,
    // and the mean square (below 2^64, as each |v - mean| < 2^32) taken exactly.
    const int64_t mean = divRound(sum, count);
    Int128 squares = 0;
    for (std::size_t i = 0; i < m; ++i) {
      if (!used(i)) continue;
      const int64_t d = static_cast<int64_t>(table.values[i * n + j]) - mean;
      squares += Int128(d) * Int128(d);
    }
    // Example: values 1 and 3 give mean 2, squares 2, mean square 1, spread 1, so lo = 0 and hi =
    // 4. Equal values give spread 0 and lo = hi.
    const auto spread = static_cast<int64_t>(isqrtFloor((squares / Int128(count)).low()));
    lo[j] = clampToInt32(mean - kStandardSpread * spread);
    hi[j] = clampToInt32(mean + kStandardSpread * spread);
  }
}

}  // namespace ridgekit::scoring
