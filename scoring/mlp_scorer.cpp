#include "scoring/mlp_scorer.h"

#include <new>

#include "base/error_registry.h"
#include "scoring/wide_int.h"

namespace ridgekit::scoring {

namespace {

// Fixed-point unit of the inputs and activations.
constexpr int64_t kUnit = 2000;

// Hidden sums need more than 64 bits in the worst case: an input far outside
// its training range gives |x| up to 2^43, times a 32-bit weight, summed
// over up to 65537 terms.
#if defined(__SIZEOF_INT128__)
__extension__ using Wide = __int128;
#else
using Wide = Int128;  // 32-bit targets: the exact portable form
#endif

int64_t clampWide(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

bool fitsTable(const model::FeatureTable& table, const model::MlpModel& mlp) {
  const auto i = static_cast<std::size_t>(mlp.inputs);
  const auto h = static_cast<std::size_t>(mlp.hidden);
  const auto o = static_cast<std::size_t>(mlp.outputs);
  if (!model::mlpDimensionValid(mlp.inputs) || !model::mlpDimensionValid(mlp.hidden) ||
      !model::mlpDimensionValid(mlp.outputs) || mlp.weights1.size() != (i + 1) * h ||
      mlp.weights2.size() != (h + 1) * o || mlp.inputMin.size() != i || mlp.inputMax.size() != i) {
    base::raiseError(base::kBadArgument, "MLP model (its arrays do not match its sizes)");
    return false;
  }
  if (mlp.inputs > table.features) {
    base::raiseError(base::kModelMismatch, mlp.inputs, table.features);
    return false;
  }
  return true;
}

// Steps 2 to 5 of the score of one vector; the caller has checked the sizes.
// Every product and sum is formed in 64 bits: the 32-bit forms overflow for
// wide input ranges ((v - min) x 2000) and for hidden sums |s| above 93 368
// (s x 23000), and give the same results wherever they do not overflow.
int64_t rawOutput(const int32_t* v, const model::MlpModel& mlp, std::vector<int64_t>& x, std::vector<int64_t>& a) {
  const auto inputs = static_cast<std::size_t>(mlp.inputs);
  const auto hidden = static_cast<std::size_t>(mlp.hidden);
  const auto outputs = static_cast<std::size_t>(mlp.outputs);
  for (std::size_t j = 0; j < inputs; ++j) {
    const int64_t range = static_cast<int64_t>(mlp.inputMax[j]) - mlp.inputMin[j];
    x[j] = range == 0 ? 0 : ((static_cast<int64_t>(v[j]) - mlp.inputMin[j]) * kUnit) / range;
  }
  for (std::size_t h = 0; h < hidden; ++h) {
    Wide sum = static_cast<Wide>(kUnit) * mlp.weights1[h];
    for (std::size_t j = 0; j < inputs; ++j) sum += static_cast<Wide>(mlp.weights1[(j + 1) * hidden + h]) * x[j];
    const Wide s = sum / kUnit;
    // |y| stays below 1150, so it narrows to 64 bits safely.
    const auto y = static_cast<int64_t>(((s * 23000) / 20) / ((s < 0 ? -s : s) + kUnit));
    a[h] = clampWide(y + 1000, 0, kUnit);
  }
  int64_t out = kUnit * mlp.weights2[0];
  for (std::size_t h = 0; h < hidden; ++h) out += static_cast<int64_t>(mlp.weights2[(h + 1) * outputs]) * a[h];
  return divRoundWide(out, kUnit);
}

}  // namespace

int64_t divRoundWide(int64_t a, int64_t b) { return ((a < 0) == (b < 0)) ? (a + b / 2) / b : (a - b / 2) / b; }

int64_t mlpRawOutput(const int32_t* vector, int32_t features, const model::MlpModel& mlp) {
  model::FeatureTable shape;
  shape.features = features;
  if (!fitsTable(shape, mlp)) return 0;
  try {
    std::vector<int64_t> x(static_cast<std::size_t>(mlp.inputs));
    std::vector<int64_t> a(static_cast<std::size_t>(mlp.hidden));
    return rawOutput(vector, mlp, x, a);
  } catch (const std::bad_alloc&) {
    base::raiseError(base::kOutOfMemory);
    return 0;
  }
}

void mlpScore(const model::FeatureTable& table, const model::MlpModel& mlp, int32_t* scores) {
  if (!fitsTable(table, mlp)) return;
  for (int32_t i = 0; i < table.samples; ++i) {
    std::vector<int64_t> x;
    std::vector<int64_t> a;
    try {
      x.resize(static_cast<std::size_t>(mlp.inputs));
      a.resize(static_cast<std::size_t>(mlp.hidden));
    } catch (const std::bad_alloc&) {
      base::raiseError(base::kOutOfMemory);
      return;
    }
    const int64_t r = rawOutput(table.row(i), mlp, x, a);
    scores[i] = static_cast<int32_t>(clampWide(divRoundWide(r, 2), 0, kMlpScoreMax));
  }
}

}  // namespace ridgekit::scoring
