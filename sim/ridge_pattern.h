// Simple ridge test patterns: sinusoidal ridges, straight or circular, inside an
// elliptic contact region on a white background, with known ground truth; and a
// fixed ring pattern in exact arithmetic. Deterministic (own generator, no library
// distributions).
#pragma once

#include <cstdint>

#include "imagefile/grey_image.h"

namespace ridgekit::sim {

struct RidgePattern {
  int32_t rows = 400;
  int32_t cols = 300;
  bool circular = false;     // concentric ridges around (centreRow, centreCol)
  double angle = 30.0;       // straight ridges: degrees from the column axis toward the row axis
  double centreRow = 200.0;  // circular ridges' centre
  double centreCol = 150.0;
  double period = 9.0;     // ridge period in pixels
  double mean = 110.0;     // grey mean inside the contact region
  double contrast = 70.0;  // grey amplitude of the ridges
  double noise = 8.0;      // uniform grey noise amplitude
  // Contact region: ellipse centre and half axes in pixels.
  double ellipseRow = 200.0;
  double ellipseCol = 150.0;
  double halfRows = 170.0;
  double halfCols = 120.0;
  uint32_t seed = 1;

  imagefile::GreyImage render() const;
  // Ground truth: is the pixel inside the contact region; ridge angle 0..180 there.
  bool inContact(double y, double x) const;
  double ridgeAngle(double y, double x) const;
  // Contrast-normalised ridge image: local mean removed, ridges dark, 0..255.
  imagefile::GreyImage idealRidges() const;
};

// A fingertip-like print of elliptic rings around a centre slightly above the
// middle, on paper white, in exact arithmetic: every machine makes the same bytes.
// docs/sample.bmp was made from fingertipRings(400, 300).
imagefile::GreyImage fingertipRings(int32_t rows, int32_t cols);

// A small deterministic generator (xorshift32) for test images.
class PatternRandom {
 public:
  explicit PatternRandom(uint32_t seed) : state_(seed != 0 ? seed : 0x9E3779B9u) {}
  uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  // Uniform in [0, 1).
  double unit() { return static_cast<double>(next() >> 8) / 16777216.0; }
  // Uniform integer in [lo, hi].
  int32_t range(int32_t lo, int32_t hi) {
    return lo + static_cast<int32_t>(next() % static_cast<uint32_t>(hi - lo + 1));
  }

 private:
  uint32_t state_;
};

}  // namespace ridgekit::sim
