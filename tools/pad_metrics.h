// Presentation-attack detection metrics of labelled scores: an image is
// accepted as live when its score is at or above the threshold.
//   APCER: share of attack images (label 0) accepted, per material;
//   BPCER: share of live images (label 1) refused;
//   ACE:   (worst material's APCER + BPCER) / 2.
// The operating-point figures (BPCER at a given APCER, the equal error rate,
// the DET curve) pool all attack images into one APCER.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ridgekit::tools {

struct ScoredSample {
  int32_t score = 0;
  int label = 0;         // 1 live, 0 attack
  std::string material;  // the attack's material ("" = "artificial")
};

struct MaterialRate {
  std::string material;
  int32_t accepted = 0;
  int32_t total = 0;
  double rate() const { return total == 0 ? 0.0 : static_cast<double>(accepted) / total; }
};

struct DetPoint {
  int32_t threshold = 0;
  double apcer = 0.0;
  double bpcer = 0.0;
};

struct PadMetrics {
  int32_t threshold = 0;
  int32_t bonaFide = 0;
  int32_t attacks = 0;
  std::vector<MaterialRate> apcerByMaterial;  // sorted by material name
  double apcerWorst = 0.0;
  double apcerPooled = 0.0;
  double bpcer = 0.0;
  double ace = 0.0;
  double bpcerAtApcer5 = 0.0;  // lowest BPCER with pooled APCER <= 5 %
  double bpcerAtApcer1 = 0.0;  // the same at 1 %
  double eer = 0.0;            // where pooled APCER and BPCER meet
  int32_t eerThreshold = 0;
  std::vector<DetPoint> curve;  // every threshold 0..1001
};

// Whether a sample of `label` scored `score` is judged wrong at `threshold`:
// a live image refused, or an attack accepted.
inline bool judgedWrong(int32_t score, int label, int32_t threshold) {
  return label == 1 ? score < threshold : score >= threshold;
}

// Needs at least one live and one attack sample (false otherwise).
bool computePadMetrics(const std::vector<ScoredSample>& samples, int32_t threshold, PadMetrics& out);

}  // namespace ridgekit::tools
