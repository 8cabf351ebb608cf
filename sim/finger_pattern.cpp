#include "sim/finger_pattern.h"

#include "sim/calibration.h"
#include "sim/sim_math.h"

namespace ridgekit::sim {
namespace {

double wrapPi(double a) {
  while (a < 0.0) a += kPi;
  while (a >= kPi) a -= kPi;
  return a;
}

}  // namespace

const char* patternName(PatternClass pattern) {
  switch (pattern) {
    case PatternClass::kArch:
      return "arch";
    case PatternClass::kLeftLoop:
      return "left_loop";
    case PatternClass::kRightLoop:
      return "right_loop";
    case PatternClass::kWhorl:
      return "whorl";
    case PatternClass::kTentedArch:
      return "tented_arch";
  }
  return "arch";
}

FingerPattern::FingerPattern(PatternClass pattern, Random& random, double halfWidth, double halfHeight)
    : pattern_(pattern) {
  // Singular points sit in the upper middle of the finger, as on real fingertips;
  // the ranges keep them inside a 300 x 400 capture of a centred finger.
  const double cx = random.uniform(-25.0, 25.0);
  const double cy = random.uniform(-70.0, -10.0);
  switch (pattern) {
    case PatternClass::kArch:
      archHeight_ = random.uniform(25.0, 55.0);
      archWidth_ = random.uniform(70.0, 110.0);
      archTop_ = random.uniform(-20.0, 60.0);
      break;
    case PatternClass::kTentedArch:
      cores_.push_back({cx, cy});
      deltas_.push_back({cx + random.uniform(-6.0, 6.0), cy + random.uniform(45.0, 75.0)});
      break;
    case PatternClass::kLeftLoop:
    case PatternClass::kRightLoop: {
      const double side = pattern == PatternClass::kLeftLoop ? 1.0 : -1.0;
      cores_.push_back({cx, cy});
      deltas_.push_back({cx + side * random.uniform(60.0, 110.0), cy + random.uniform(70.0, 120.0)});
      break;
    }
    case PatternClass::kWhorl: {
      const double half = random.uniform(8.0, 22.0);
      const double tilt = random.uniform(-12.0, 12.0);
      cores_.push_back({cx - half, cy - tilt});
      cores_.push_back({cx + half, cy + tilt});
      deltas_.push_back({cx - random.uniform(75.0, 115.0), cy + random.uniform(70.0, 115.0)});
      deltas_.push_back({cx + random.uniform(75.0, 115.0), cy + random.uniform(70.0, 115.0)});
      break;
    }
  }
  // Local perturbation: about +-6 degrees over some 90 pixels, small enough to
  // keep the class, large enough that no two fingers flow alike.
  angleNoise_ = ValueNoise(random, -halfWidth, -halfHeight, 2.0 * halfWidth, 2.0 * halfHeight, 90.0);
  angleNoiseAmplitude_ = random.uniform(0.06, 0.12);
  meanPeriod_ = fingerMeanPeriod().draw(random);
  periodNoise_ = ValueNoise(random, -halfWidth, -halfHeight, 2.0 * halfWidth, 2.0 * halfHeight, 110.0);
  periodNoiseAmplitude_ = random.uniform(0.4, 1.0);
}

double FingerPattern::ridgeAngle(double x, double y) const {
  double a = 0.0;
  if (pattern_ == PatternClass::kArch) {
    const double u = x / archWidth_;
    const double dy = (y - archTop_) / 150.0;
    const double height = archHeight_ * simExp(-dy * dy);
    const double slope = height * 2.0 * u / archWidth_ * simExp(-u * u);
    a = simAtan2(slope, 1.0);
  } else {
    // Zero-pole model: each core turns the ridge direction by half a turn
    // around it, each delta by half a turn the other way.
    for (const SingularPoint& c : cores_) a += 0.5 * simAtan2(y - c.y, x - c.x);
    for (const SingularPoint& d : deltas_) a -= 0.5 * simAtan2(y - d.y, x - d.x);
  }
  a += angleNoiseAmplitude_ * angleNoise_.at(x, y);
  return wrapPi(a);
}

double FingerPattern::ridgePeriod(double x, double y) const {
  const double p = meanPeriod_ + periodNoiseAmplitude_ * periodNoise_.at(x, y);
  return p < kMinPeriod ? kMinPeriod : (p > kMaxPeriod ? kMaxPeriod : p);
}

}  // namespace ridgekit::sim
