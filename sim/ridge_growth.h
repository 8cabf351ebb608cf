// Ridge growth: a seed of random values is filtered again and again with
// Gabor-like kernels tuned to the local ridge direction and period, and
// clipped after each pass. Ridges form along the flow and end or fork where
// the flow asks for more or fewer of them, which gives natural minutiae.
//
// The field is grown on a lattice of step 2 pixels (ridge periods of 4 to 6
// lattice steps, well above the sampling limit) and read back by bicubic
// interpolation; that keeps growth to a few milliseconds.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/finger_pattern.h"
#include "sim/sim_random.h"

namespace ridgekit::sim {

struct RidgeField {
  int32_t width = 0;   // lattice columns
  int32_t height = 0;  // lattice rows
  double step = 2.0;   // pixels between lattice points
  double x0 = 0.0;     // finger coordinates of lattice point (0, 0)
  double y0 = 0.0;
  std::vector<float> values;  // about -1 (valley) to 1 (ridge centre)

  // Bicubic (Catmull-Rom) value at finger coordinates; 0 outside the lattice.
  double at(double x, double y) const;
  float cell(int32_t col, int32_t row) const {
    return values[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(col)];
  }
};

// Growth passes: ten clipped passes settle the pattern from white noise; fewer
// leave a maze of short ridges, more change little.
inline constexpr int kGrowthPasses = 10;

RidgeField growRidges(const FingerPattern& pattern, Random& random, double halfWidth, double halfHeight,
                      int passes = kGrowthPasses);

}  // namespace ridgekit::sim
