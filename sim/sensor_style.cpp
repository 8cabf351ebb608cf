#include "sim/sensor_style.h"

#include <cmath>

namespace ridgekit::sim {
namespace {

// Frame sizes and resolutions. The optical styles take the frame sizes and
// stated resolutions of common optical sensors (312 x 372 pixels at 569 dpi,
// 388 x 374 at 500 and 296 x 560 at 569), so that their images take the same
// path to the 500 dpi of the features as those sensors' prints; the fingers'
// size on each (SensorRanges::fingerScale) makes the ridge periods match those
// measured on the prints (median 8.1, 8.9 and 10.4 pixels), given the
// fingers' own period range (finger_pattern.h).
constexpr SensorStyle kStyles[] = {
    {SensorStyleId::kReader, "reader", "the simulated reader's glass, 300 x 400 at 500 dpi", 500.0, 400, 300},
    {SensorStyleId::kOpticalGrey, "optical-grey",
     "optical, grey background and vignetted corners, 312 x 372 at 569 dpi", 569.0, 372, 312},
    {SensorStyleId::kOpticalWhite, "optical-white", "optical, saturated white background, 388 x 374 at 500 dpi", 500.0,
     374, 388},
    {SensorStyleId::kOpticalLong, "optical-long", "optical, tall frame, 296 x 560 at 569 dpi", 569.0, 560, 296},
    {SensorStyleId::kCapacitive, "capacitive", "capacitive-like tone with banding, 256 x 360 at 500 dpi", 500.0, 360,
     256},
};

}  // namespace

const SensorStyle& sensorStyle(SensorStyleId id) {
  for (const SensorStyle& s : kStyles) {
    if (s.id == id) return s;
  }
  return kStyles[0];
}

std::optional<SensorStyleId> sensorStyleNamed(const std::string& name) {
  for (const SensorStyle& s : kStyles) {
    if (name == s.name) return s.id;
  }
  return std::nullopt;
}

SensorStyleId closestSensorStyle(double dpi, int32_t rows, int32_t cols) {
  SensorStyleId best = SensorStyleId::kReader;
  double bestCost = 1e300;
  for (const SensorStyle& s : kStyles) {
    const double cost = std::fabs(static_cast<double>(rows - s.rows)) / s.rows +
                        std::fabs(static_cast<double>(cols - s.cols)) / s.cols + 0.1 * std::fabs(dpi - s.dpi) / s.dpi;
    if (cost < bestCost) {
      bestCost = cost;
      best = s.id;
    }
  }
  return best;
}

}  // namespace ridgekit::sim
