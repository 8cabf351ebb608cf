/*
 * Formats presentation-attack figures as text on the standard output. percentText turns a rate
 * into a two-decimal percentage. printPadMetrics prints one model's full block from a PadMetrics
 * that was already computed. printSetFigures splits the samples by set, recomputes the figures for
 * each set with computePadMetrics, and prints a single error rate for any set that
 * computePadMetrics refuses.
 */
#include "tools/pad_report.h"

#include <cstdio>

namespace ridgekit::tools {

std::string percentText(double rate) {
  char text[32];
  // The rate is a fraction, so 0.0345 prints as "3.45 %"; "%%" is the literal percent sign, and
  // snprintf truncates rather than overruns if the text is ever longer than the buffer.
  std::snprintf(text, sizeof text, "%.2f %%", 100.0 * rate);
  return text;
}

void printPadMetrics(const std::string& name, const PadMetrics& m) {
  std::printf("%s at threshold %d: %d live, %d attack images\n", name.c_str(), m.threshold, m.bonaFide, m.attacks);
  // One line per material, with its rate printed beside the accepted/total counts it came from.
  for (const MaterialRate& r : m.apcerByMaterial) {
    std::printf("  APCER %-18s %8s  (%d/%d)\n", r.material.c_str(), percentText(r.rate()).c_str(), r.accepted, r.total);
  }
  std::printf("  APCER worst              %8s\n", percentText(m.apcerWorst).c_str());
  std::printf("  APCER all attacks        %8s\n", percentText(m.apcerPooled).c_str());
  std::printf("  BPCER                    %8s\n", percentText(m.bpcer).c_str());
  std::printf("  ACE                      %8s  ((APCER worst + BPCER) / 2)\n", percentText(m.ace).c_str());
  std::printf("  BPCER at APCER 5 %%       %8s\n", percentText(m.bpcerAtApcer5).c_str());
  std::printf("  BPCER at APCER 1 %%       %8s\n", percentText(m.bpcerAtApcer1).c_str());
  std::printf("  EER                      %8s  (threshold %d)\n", percentText(m.eer).c_str(), m.eerThreshold);
}

void printSetFigures(const std::vector<ScoredSample>& samples, const std::vector<std::string>& sets, int32_t threshold,
                     const std::string& indent) {
  // Distinct set names in order of first appearance, found by a linear scan of what is already
  // kept, so the work grows with the square of the number of sets.
  std::vector<std::string> order;
  for (const std::string& s : sets) {
    bool known = false;
    for (const std::string& o : order) known = known || o == s;
    if (!known) order.push_back(s);
  }
  // A single empty name means no sample carries a set, so there is nothing to split by.
  if (order.size() == 1 && order.front().empty()) return;
  for (const std::string& set : order) {
    std::vector<ScoredSample> mine;
    // `sets` is read by sample position, so it must hold at least one entry per sample.
    for (std::size_t i = 0; i < samples.size(); ++i) {
      if (sets[i] == set) mine.push_back(samples[i]);
    }
    const std::string name = set.empty() ? "(no set)" : set;
    PadMetrics m;
    // When computePadMetrics accepts the set, m holds its figures; otherwise the set gets the
    // single-rate line below.
    if (computePadMetrics(mine, threshold, m)) {
      std::printf("%s%-16s APCER %8s  BPCER %8s  ACE %8s  EER %8s  (%d live, %d attacks)\n", indent.c_str(),
                  name.c_str(), percentText(m.apcerWorst).c_str(), percentText(m.bpcer).c_str(),
                  percentText(m.ace).c_str(), percentText(m.eer).c_str(), m.bonaFide, m.attacks);
      continue;
    }
    int32_t total = 0, wrong = 0;
    // The first sample's label picks the line: label 1 reports refused live images as BPCER, and
    // any other label reports accepted attacks as APCER. A set with no samples prints APCER 0.00 %
    // (0 of 0).
    const bool live = !mine.empty() && mine.front().label == 1;
    for (const ScoredSample& s : mine) {
      ++total;
      wrong += judgedWrong(s.score, s.label, threshold) ? 1 : 0;
    }
    const double rate = total == 0 ? 0.0 : static_cast<double>(wrong) / total;
    std::printf("%s%-16s %s %8s  (%d of %d %s)\n", indent.c_str(), name.c_str(), live ? "BPCER" : "APCER",
                percentText(rate).c_str(), wrong, total, live ? "live images refused" : "attacks accepted");
  }
}

}  // namespace ridgekit::tools
