// The calibrated parameter ranges of the synthetic fingerprints (see
// calibration.cpp, where every range says what it is matched to).
#pragma once

#include "sim/sensor_style.h"
#include "sim/sim_random.h"

namespace ridgekit::sim {

struct Range {
  double lo = 0.0;
  double hi = 0.0;
  // Uniform in [lo, hi); a range with lo == hi draws nothing and gives lo.
  double draw(Random& random) const;
};

// Where a sensor style's users put their fingers: offsets of the finger's
// centre from the frame's centre, in image pixels.
struct PlacementRanges {
  Range offsetX;
  Range offsetY;
  Range distortion;   // skin stretch at the contact's rim, pixels
  Range fingerScale;  // finger size against adult fingertips (1: as drawn)
};
PlacementRanges placementRanges(SensorStyleId sensor);

// A finger's mean ridge period in pixels at 500 dpi.
Range fingerMeanPeriod();

}  // namespace ridgekit::sim
