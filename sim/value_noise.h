// Smooth random fields: uniform values in [-1, 1] on a square lattice, joined
// by smoothstep interpolation. Used for orientation and period variation,
// contact edges, moisture blotches and ridge-edge roughness.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/sim_random.h"

namespace ridgekit::sim {

class ValueNoise {
 public:
  ValueNoise() = default;
  // Covers x in [x0, x0 + width] and y in [y0, y0 + height] with lattice step `cell`;
  // points outside take the nearest edge value.
  ValueNoise(Random& random, double x0, double y0, double width, double height, double cell);

  double at(double x, double y) const;
  bool empty() const { return values_.empty(); }

 private:
  double x0_ = 0.0;
  double y0_ = 0.0;
  double inverseCell_ = 1.0;
  int32_t nx_ = 0;
  int32_t ny_ = 0;
  std::vector<double> values_;
};

}  // namespace ridgekit::sim
