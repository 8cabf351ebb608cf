// The enhancement's block maps against the ground truth of synthetic
// fingerprints: ridge orientation on foreground blocks and the foreground
// mask against the contact region.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "base/error_registry.h"
#include "scoring/enhance.h"
#include "sim/synth.h"

namespace ridgekit::scoring {
namespace {

struct BlockScores {
  double angleError = 0.0;  // mean over blocks that are foreground in both
  int angleBlocks = 0;
  double maskAgreement = 0.0;
};

BlockScores score(const sim::SynthSample& s) {
  imagefile::GreyImage work(s.image.rows, s.image.cols);
  EnhanceTrace trace;
  enhanceImage(s.image.pixels.data(), work.pixels.data(), s.image.rows, s.image.cols, &trace);
  EXPECT_EQ(base::currentError(), 0);
  EXPECT_EQ(trace.blockRows, s.truth.blockRows);
  EXPECT_EQ(trace.blockCols, s.truth.blockCols);
  BlockScores out;
  double sum = 0.0;
  int agree = 0;
  const std::size_t cells = trace.foreground.size();
  for (std::size_t i = 0; i < cells; ++i) {
    agree += (trace.foreground[i] != 0) == (s.truth.foreground[i] != 0) ? 1 : 0;
    if (s.truth.orientation[i] == 0 || trace.orientation[i] == 0) continue;
    const int d = std::abs(static_cast<int>(trace.orientation[i]) - static_cast<int>(s.truth.orientation[i]));
    sum += std::min(d, 180 - d);
    ++out.angleBlocks;
  }
  out.angleError = out.angleBlocks > 0 ? sum / out.angleBlocks : 180.0;
  out.maskAgreement = cells > 0 ? static_cast<double>(agree) / static_cast<double>(cells) : 0.0;
  return out;
}

// One test per sample, so that the samples run side by side.
class SyntheticAccuracy : public ::testing::TestWithParam<uint64_t> {};

TEST_P(SyntheticAccuracy, OrientationAndForegroundOnLiveFingers) {
  base::clearError();
  const sim::SynthSample s = sim::synthesizeSample(sim::sampleSeed(4, GetParam()), sim::Material::kLive);
  const BlockScores b = score(s);
  EXPECT_GT(b.angleBlocks, 100);
  EXPECT_LT(b.angleError, 12.0);
  EXPECT_GE(b.maskAgreement, 0.9);
  RecordProperty("angle_error_x100", static_cast<int>(b.angleError * 100));
  RecordProperty("mask_agreement_x1000", static_cast<int>(b.maskAgreement * 1000));
}

INSTANTIATE_TEST_SUITE_P(Samples, SyntheticAccuracy, ::testing::Values(0u, 1u, 2u, 3u));

}  // namespace
}  // namespace ridgekit::scoring
