// One synthetic finger: its identity (ridge flow, grown ridges, sweat pores),
// fixed by a seed. Every impression of the same finger (see impression.h)
// shares these ridges and pores, whatever the placement.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sim/finger_pattern.h"
#include "sim/ridge_growth.h"

namespace ridgekit::sim {

// A sweat pore on a ridge centre, in finger coordinates.
struct Pore {
  double x = 0.0;
  double y = 0.0;
  double radius = 1.0;    // pixels
  double strength = 1.0;  // 0..1, how open the pore is
};

class Finger {
 public:
  // Half extent of the finger area in pixels: 18 x 24 mm at 500 dpi, more than
  // any fingertip leaves on the glass.
  static constexpr double kHalfWidth = 180.0;
  static constexpr double kHalfHeight = 240.0;

  // Grows finger `seed`; the pattern class is drawn from the seed unless given.
  explicit Finger(uint64_t seed, std::optional<PatternClass> pattern = std::nullopt);

  uint64_t seed() const { return seed_; }
  PatternClass pattern() const { return pattern_.pattern(); }
  const FingerPattern& flow() const { return pattern_; }
  const RidgeField& ridges() const { return ridges_; }
  const std::vector<Pore>& pores() const { return pores_; }

  // Ridge value at finger coordinates: about 1 on ridge centres, -1 in valleys.
  double ridgeValue(double x, double y) const { return ridges_.at(x, y); }

 private:
  void placePores(Random& random);

  uint64_t seed_;
  FingerPattern pattern_;
  RidgeField ridges_;
  std::vector<Pore> pores_;
};

}  // namespace ridgekit::sim
