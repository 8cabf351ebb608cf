#include "tools/pad_metrics.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace ridgekit::tools {
namespace {

// Scores run 0..1000; threshold 1001 refuses everything.
constexpr int32_t kTopThreshold = 1001;

}  // namespace

bool computePadMetrics(const std::vector<ScoredSample>& samples, int32_t threshold, PadMetrics& out) {
  out = PadMetrics();
  out.threshold = threshold;
  // Counts of each score, so every threshold's rates come from prefix sums.
  std::vector<int32_t> liveAt(kTopThreshold + 1, 0);
  std::vector<int32_t> attackAt(kTopThreshold + 1, 0);
  std::map<std::string, MaterialRate> byMaterial;
  int32_t refusedLive = 0;
  for (const ScoredSample& s : samples) {
    const int32_t score = std::clamp(s.score, 0, kTopThreshold - 1);
    if (s.label == 1) {
      ++out.bonaFide;
      ++liveAt[static_cast<std::size_t>(score)];
      if (s.score < threshold) ++refusedLive;
    } else {
      ++out.attacks;
      ++attackAt[static_cast<std::size_t>(score)];
      const std::string name = s.material.empty() ? "artificial" : s.material;
      MaterialRate& rate = byMaterial[name];
      rate.material = name;
      ++rate.total;
      if (s.score >= threshold) ++rate.accepted;
    }
  }
  if (out.bonaFide == 0 || out.attacks == 0) return false;
  int32_t acceptedAttacks = 0;
  for (const auto& [name, rate] : byMaterial) {
    out.apcerByMaterial.push_back(rate);
    out.apcerWorst = std::max(out.apcerWorst, rate.rate());
    acceptedAttacks += rate.accepted;
  }
  out.apcerPooled = static_cast<double>(acceptedAttacks) / out.attacks;
  out.bpcer = static_cast<double>(refusedLive) / out.bonaFide;
  out.ace = (out.apcerWorst + out.bpcer) / 2.0;

  // Threshold t: live refused = live scores below t; attacks accepted = attack scores at or above t.
  int32_t liveBelow = 0;
  int32_t attacksAtOrAbove = out.attacks;
  out.bpcerAtApcer5 = 1.0;
  out.bpcerAtApcer1 = 1.0;
  double bestGap = 2.0;
  for (int32_t t = 0; t <= kTopThreshold; ++t) {
    if (t > 0) {
      liveBelow += liveAt[static_cast<std::size_t>(t - 1)];
      attacksAtOrAbove -= attackAt[static_cast<std::size_t>(t - 1)];
    }
    DetPoint p{t, static_cast<double>(attacksAtOrAbove) / out.attacks, static_cast<double>(liveBelow) / out.bonaFide};
    out.curve.push_back(p);
    // APCER falls and BPCER rises with t: the first t that meets an APCER
    // bound gives the lowest BPCER under it.
    if (p.apcer <= 0.05 && p.bpcer < out.bpcerAtApcer5) out.bpcerAtApcer5 = p.bpcer;
    if (p.apcer <= 0.01 && p.bpcer < out.bpcerAtApcer1) out.bpcerAtApcer1 = p.bpcer;
    const double gap = std::fabs(p.apcer - p.bpcer);
    if (gap < bestGap) {
      bestGap = gap;
      out.eer = (p.apcer + p.bpcer) / 2.0;
      out.eerThreshold = t;
    }
  }
  return true;
}

}  // namespace ridgekit::tools
