/*
 * Builds a grid of random values once and reads it back by smoothstep interpolation between the
 * four lattice points around a position.
 */
#include "sim/value_noise.h"

#include <cmath>

namespace ridgekit::sim {

ValueNoise::ValueNoise(Random& random, double x0, double y0, double width, double height, double cell)
    : x0_(x0), y0_(y0), inverseCell_(1.0 / cell) {
  // Two extra points per axis: width 100 with cell 30 gives ceil(3.33) + 2 = 6 points, spanning
  // 150.
  nx_ = static_cast<int32_t>(std::ceil(width / cell)) + 2;
  ny_ = static_cast<int32_t>(std::ceil(height / cell)) + 2;
  values_.resize(static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_));
  // Values are drawn row by row, so the same Random state gives the same field.
  for (double& v : values_) v = random.uniform(-1.0, 1.0);
}

double ValueNoise::at(double x, double y) const {
  // A default-constructed field reads as 0 everywhere.
  if (values_.empty()) return 0.0;
  double gx = (x - x0_) * inverseCell_;
  double gy = (y - y0_) * inverseCell_;
  const double maxX = static_cast<double>(nx_ - 1);
  const double maxY = static_cast<double>(ny_ - 1);
  gx = gx < 0.0 ? 0.0 : (gx > maxX ? maxX : gx);
  gy = gy < 0.0 ? 0.0 : (gy > maxY ? maxY : gy);
  int32_t ix = static_cast<int32_t>(gx);
  int32_t iy = static_cast<int32_t>(gy);
  // Capping the cell keeps the +1 neighbours in range; at the last lattice point fx becomes 1
  // instead.
  if (ix > nx_ - 2) ix = nx_ - 2;
  if (iy > ny_ - 2) iy = ny_ - 2;
  double fx = gx - ix;
  double fy = gy - iy;
  fx = fx * fx * (3.0 - 2.0 * fx);
  fy = fy * fy * (3.0 - 2.0 * fy);
  const std::size_t row = static_cast<std::size_t>(iy) * static_cast<std::size_t>(nx_);
  const std::size_t i00 = row + static_cast<std::size_t>(ix);
  const std::size_t i10 = i00 + static_cast<std::size_t>(nx_);
  const double top = values_[i00] + (values_[i00 + 1] - values_[i00]) * fx;
  const double bottom = values_[i10] + (values_[i10 + 1] - values_[i10]) * fx;
  return top + (bottom - top) * fy;
}

}  // namespace ridgekit::sim
