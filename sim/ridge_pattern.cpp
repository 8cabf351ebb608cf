#include "sim/ridge_pattern.h"

#include <cmath>
#include <numbers>

namespace ridgekit::sim {
namespace {

// Grey level of the background outside the contact region.
constexpr double kBackground = 250.0;

uint8_t toByte(double v) {
  const double r = std::floor(v + 0.5);
  return static_cast<uint8_t>(r < 0.0 ? 0.0 : r > 255.0 ? 255.0 : r);
}

}  // namespace

bool RidgePattern::inContact(double y, double x) const {
  const double dy = (y - ellipseRow) / halfRows;
  const double dx = (x - ellipseCol) / halfCols;
  return dy * dy + dx * dx <= 1.0;
}

double RidgePattern::ridgeAngle(double y, double x) const {
  if (!circular) return std::fmod(std::fmod(angle, 180.0) + 180.0, 180.0);
  // Circular ridges run along the tangent, perpendicular to the radius.
  const double deg = std::atan2(x - centreCol, -(y - centreRow)) * 180.0 / std::numbers::pi;
  return std::fmod(std::fmod(deg, 180.0) + 180.0, 180.0);
}

static double ridgeWave(const RidgePattern& p, double y, double x) {
  double phase = 0.0;
  if (p.circular) {
    phase = std::hypot(y - p.centreRow, x - p.centreCol);
  } else {
    const double a = p.angle * std::numbers::pi / 180.0;
    phase = -x * std::sin(a) + y * std::cos(a);
  }
  return std::cos(2.0 * std::numbers::pi * phase / p.period);
}

imagefile::GreyImage RidgePattern::render() const {
  imagefile::GreyImage img(rows, cols);
  PatternRandom random(seed);
  for (int32_t y = 0; y < rows; ++y) {
    for (int32_t x = 0; x < cols; ++x) {
      const double n = (random.unit() * 2.0 - 1.0) * noise;
      const double v = inContact(y, x) ? mean + contrast * ridgeWave(*this, y, x) : kBackground;
      img.at(y, x) = toByte(v + n);
    }
  }
  return img;
}

imagefile::GreyImage RidgePattern::idealRidges() const {
  imagefile::GreyImage img(rows, cols, 128);
  for (int32_t y = 0; y < rows; ++y) {
    for (int32_t x = 0; x < cols; ++x) {
      if (inContact(y, x)) img.at(y, x) = toByte(128.0 + 110.0 * ridgeWave(*this, y, x));
    }
  }
  return img;
}

}  // namespace ridgekit::sim
