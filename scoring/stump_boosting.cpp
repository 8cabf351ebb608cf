#include "scoring/stump_boosting.h"

#include <algorithm>

#include "base/exact_math.h"

namespace ridgekit::scoring {
StumpModel boostStumps(const std::vector<int64_t>& x, std::size_t samples, std::size_t inputs,
                       const std::vector<int32_t>& labels, const std::vector<double>& weights,
                       const std::vector<uint8_t>& ignored, const StumpOptions& options) {
  StumpModel out;
  std::vector<std::size_t> used;
  double weightOf[2] = {0.0, 0.0};
  for (std::size_t i = 0; i < samples; ++i) {
    if (!(weights[i] > 0.0)) continue;
    used.push_back(i);
    weightOf[labels[i] == 1 ? 1 : 0] += weights[i];
  }
  if (used.empty() || !(weightOf[0] > 0.0) || !(weightOf[1] > 0.0)) return out;
  out.bias = base::exactLog(weightOf[1] / weightOf[0]);

  // Every input's samples in rising order, once.
  const std::size_t m = used.size();
  std::vector<std::vector<std::size_t>> sorted;
  std::vector<std::size_t> splittable;
  for (std::size_t j = 0; j < inputs; ++j) {
    if (j < ignored.size() && ignored[j] != 0) continue;
    std::vector<std::size_t> order(used);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return x[a * inputs + j] < x[b * inputs + j]; });
    splittable.push_back(j);
    sorted.push_back(std::move(order));
  }

  std::vector<double> f(samples, out.bias), g(samples, 0.0), h(samples, 0.0);
  const auto minLeaf = static_cast<std::size_t>(std::max(1, options.minLeaf));
  for (int32_t round = 0; round < options.rounds; ++round) {
    double gSum = 0.0, hSum = 0.0;
    for (std::size_t i : used) {
      const double p = base::exactSigmoid(f[i]);
      g[i] = weights[i] * (p - (labels[i] == 1 ? 1.0 : 0.0));
      h[i] = weights[i] * p * (1.0 - p);
      gSum += g[i];
      hSum += h[i];
    }
    const double whole = gSum * gSum / (hSum + options.l2);
    double bestGain = 0.0;
    Stump best;
    bool found = false;
    double bestBelowG = 0.0, bestBelowH = 0.0;
    for (std::size_t k = 0; k < splittable.size(); ++k) {
      const std::size_t j = splittable[k];
      const std::vector<std::size_t>& order = sorted[k];
      double gl = 0.0, hl = 0.0;
      for (std::size_t at = 0; at + 1 < m; ++at) {
        const std::size_t i = order[at];
        gl += g[i];
        hl += h[i];
        const int64_t here = x[i * inputs + j];
        const int64_t next = x[order[at + 1] * inputs + j];
        if (here == next || at + 1 < minLeaf || m - (at + 1) < minLeaf) continue;
        if (here < -options.cutLimit || here > options.cutLimit) continue;
        const double gr = gSum - gl, hr = hSum - hl;
        const double gain = gl * gl / (hl + options.l2) + gr * gr / (hr + options.l2) - whole;
        if (gain > bestGain) {
          bestGain = gain;
          best.input = static_cast<int32_t>(j);
          best.cut = here;
          bestBelowG = gl;
          bestBelowH = hl;
          found = true;
        }
      }
    }
    if (!found) break;
    best.below = -options.rate * bestBelowG / (bestBelowH + options.l2);
    best.above = -options.rate * (gSum - bestBelowG) / (hSum - bestBelowH + options.l2);
    for (std::size_t i : used)
      f[i] += x[i * inputs + static_cast<std::size_t>(best.input)] > best.cut ? best.above : best.below;
    out.stumps.push_back(best);
  }
  return out;
}

double stumpLogOdds(const StumpModel& model, const int64_t* row) {
  double z = model.bias;
  for (const Stump& s : model.stumps) z += row[s.input] > s.cut ? s.above : s.below;
  return z;
}

}  // namespace ridgekit::scoring
