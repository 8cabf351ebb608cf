// The global ridge flow of one synthetic finger: pattern class, singular
// points (cores and deltas), a smooth local perturbation of the ridge angle and
// a ridge-period map.
//
// Finger coordinates: pixels at 500 dpi, origin at the finger's centre, x to
// the right, y downward. Angles are ridge directions in radians measured from
// the x axis toward the y axis, meaningful modulo pi.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/sim_random.h"
#include "sim/value_noise.h"

namespace ridgekit::sim {

enum class PatternClass { kArch, kLeftLoop, kRightLoop, kWhorl, kTentedArch };

const char* patternName(PatternClass pattern);

struct SingularPoint {
  double x = 0.0;
  double y = 0.0;
};

class FingerPattern {
 public:
  FingerPattern() = default;
  // Draws the singular points, perturbation and period map of `pattern`;
  // the fields cover x in [-halfWidth, halfWidth] and y in [-halfHeight, halfHeight].
  FingerPattern(PatternClass pattern, Random& random, double halfWidth, double halfHeight);

  PatternClass pattern() const { return pattern_; }
  const std::vector<SingularPoint>& cores() const { return cores_; }
  const std::vector<SingularPoint>& deltas() const { return deltas_; }

  // Ridge direction at (x, y), radians in [0, pi).
  double ridgeAngle(double x, double y) const;
  // Ridge period at (x, y) in pixels, within [kMinPeriod, kMaxPeriod].
  double ridgePeriod(double x, double y) const;

  // Ridge periods of fingertips at 500 dpi run from about 8 to 12 pixels.
  static constexpr double kMinPeriod = 8.0;
  static constexpr double kMaxPeriod = 12.0;

 private:
  PatternClass pattern_ = PatternClass::kArch;
  std::vector<SingularPoint> cores_;
  std::vector<SingularPoint> deltas_;
  double archHeight_ = 0.0;
  double archWidth_ = 1.0;
  double archTop_ = 0.0;
  ValueNoise angleNoise_;
  double angleNoiseAmplitude_ = 0.0;
  double meanPeriod_ = 10.0;
  ValueNoise periodNoise_;
  double periodNoiseAmplitude_ = 0.0;
};

}  // namespace ridgekit::sim
