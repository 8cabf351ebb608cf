// StripQuality on fixture patches: flat, ridged, noisy, partly flat, and a crop of a synthetic print.
#include "detect/strip_quality.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "imagefile/grey_image.h"
#include "sim/finger.h"
#include "sim/impression.h"
#include "sim/sim_random.h"

namespace ridgekit::detect {
namespace {

using Patch = std::vector<uint8_t>;

Patch flat(uint8_t grey) { return Patch(kStripBytes, grey); }

// Straight ridges at `degrees` from the horizontal, period `period` pixels.
Patch ridges(double degrees, double period, uint8_t ridge = 40, uint8_t valley = 210) {
  Patch p(kStripBytes);
  const double a = degrees * 3.14159265358979323846 / 180.0;
  for (int32_t y = 0; y < kStripHeight; ++y) {
    for (int32_t x = 0; x < kStripWidth; ++x) {
      const double across = -std::sin(a) * x + std::cos(a) * y;
      const double wave = std::cos(2.0 * 3.14159265358979323846 * across / period);
      p[static_cast<std::size_t>(y * kStripWidth + x)] =
          static_cast<uint8_t>(std::lround((ridge + valley) / 2.0 + (valley - ridge) / 2.0 * wave));
    }
  }
  return p;
}

Patch noise(uint64_t seed) {
  sim::Random random(seed);
  Patch p(kStripBytes);
  for (auto& v : p) v = static_cast<uint8_t>(random.uniform() * 255.0);
  return p;
}

TEST(StripQuality, FlatPatchScoresZero) {
  for (int grey : {0, 128, 255}) EXPECT_EQ(StripQuality(flat(static_cast<uint8_t>(grey)).data()), 0) << grey;
}

TEST(StripQuality, StraightRidgesScoreHighInEveryDirection) {
  for (double degrees : {0.0, 30.0, 45.0, 90.0, 135.0}) {
    const Patch p = ridges(degrees, 8.0);
    EXPECT_GE(StripQuality(p.data()), 80) << degrees << " degrees";
  }
}

TEST(StripQuality, NoiseScoresFarBelowRidges) {
  const Patch n = noise(7);
  const Patch r = ridges(0.0, 8.0);
  EXPECT_LE(StripQuality(n.data()) + 40, StripQuality(r.data()));
}

TEST(StripQuality, FlatPartsTakeNoPartInTheAverage) {
  // Half flat, half ridged: the flat half's high strengths are left out, so the score stays near
  // that of a fully ridged patch instead of falling to the middle.
  Patch half = ridges(0.0, 8.0);
  for (int32_t y = 0; y < kStripHeight; ++y)
    for (int32_t x = kStripWidth / 2; x < kStripWidth; ++x) half[static_cast<std::size_t>(y * kStripWidth + x)] = 128;
  const Patch full = ridges(0.0, 8.0);
  EXPECT_GE(StripQuality(half.data()), StripQuality(full.data()) - 10);
}

TEST(StripQuality, LeavesThePatchUntouchedAndIsRepeatable) {
  const Patch p = noise(3);
  Patch copy = p;
  const int32_t first = StripQuality(copy.data());
  EXPECT_EQ(copy, p);
  EXPECT_EQ(StripQuality(copy.data()), first);
}

TEST(StripQuality, SyntheticPrintScoresWellAboveNoise) {
  const sim::Finger finger(11);
  sim::Random random(5);
  const sim::ImpressionStyle style = sim::drawStyle(sim::Material::kLive, random);
  imagefile::GreyImage image(kStripHeight, kStripWidth);
  sim::renderImpression(finger, sim::Placement{}, style, 9, image);
  const int32_t print = StripQuality(image.pixels.data());
  EXPECT_GE(print, 50);
  EXPECT_GE(print, StripQuality(noise(1).data()) + 20);
}

}  // namespace
}  // namespace ridgekit::detect
