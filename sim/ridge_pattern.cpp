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

imagefile::GreyImage fingertipRings(int32_t rows, int32_t cols) {
  imagefile::GreyImage image(rows, cols, 255);
  const int64_t cy = rows * 2 / 5;
  const int64_t cx = cols / 2;
  // Ridge period in tenths of a pixel along the radius (about 9 pixels, the
  // usual spacing at 500 dots per inch).
  constexpr int64_t kPeriod = 90;
  const int64_t ry = rows / 2 - 8;  // half axes of the finger's outline
  const int64_t rx = cols / 2 - 12;
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < cols; ++c) {
      // Outside the finger's outline, an ellipse filling the image: paper white.
      const int64_t ey = r - rows / 2;
      const int64_t ex = c - cols / 2;
      if (ex * ex * ry * ry + ey * ey * rx * rx > rx * rx * ry * ry) continue;
      const int64_t dy = r - cy;
      const int64_t dx = c - cx;
      // Radius in tenths of a pixel, rings slightly stretched vertically.
      const int64_t d2 = (dx * dx * 100) + (dy * dy * 64);
      // IEEE square root is correctly rounded, so this is the same everywhere.
      auto root = static_cast<int64_t>(std::sqrt(static_cast<double>(d2)));
      while (root * root > d2) --root;
      while ((root + 1) * (root + 1) <= d2) ++root;
      const int64_t phase = root % kPeriod;  // 0 .. kPeriod-1
      // Triangle wave between dark ridges (40) and light valleys (215).
      const int64_t tri = phase < kPeriod / 2 ? phase : kPeriod - phase;
      image.at(r, c) = static_cast<uint8_t>(40 + tri * 175 / (kPeriod / 2));
    }
  }
  return image;
}

}  // namespace ridgekit::sim
