// The enhancement pipeline against the ground truth of ridge test patterns:
// orientation per foreground block and the foreground mask.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "base/error_registry.h"
#include "model/feature_table.h"
#include "scoring/block_grid.h"
#include "scoring/enhance.h"
#include "scoring/features.h"
#include "sim/ridge_pattern.h"

namespace ridgekit::scoring {
namespace {

// Results of one pattern: meanAngleError is in degrees, averaged over angleBlocks blocks;
// maskAgreement is the fraction of all blocks whose foreground flag matches the pattern's contact
// region.
struct Accuracy {
  double meanAngleError = 0.0;
  int angleBlocks = 0;
  double maskAgreement = 0.0;
};

// Renders the pattern, enhances it with a trace, and compares each block of the trace with the
// pattern's own truth. The foreground check covers every block. The angle check covers only blocks
// well inside the contact region. Both results are also recorded as integers scaled by 100 and
// 1000.
Accuracy measure(const sim::RidgePattern& p) {
  const imagefile::GreyImage img = p.render();
  imagefile::GreyImage work(p.rows, p.cols);
  EnhanceTrace trace;
  enhanceImage(img.pixels.data(), work.pixels.data(), p.rows, p.cols, &trace);
  EXPECT_EQ(base::currentError(), 0);
  Accuracy a;
  double errorSum = 0.0;
  int agree = 0;
  for (int32_t i = 0; i < trace.blockRows; ++i) {
    for (int32_t j = 0; j < trace.blockCols; ++j) {
      // The trace arrays are row-major over the block grid, blockCols entries per block row.
      const std::size_t at = static_cast<std::size_t>(i * trace.blockCols + j);
      // Ground truth: the block's centre lies in the contact region.
      const double cy = std::min(BlockGrid::centreOf(i), p.rows - 1);
      // The centre of a partial last block can fall past the image, so it is clamped to the last
      // row or column before the truth is sampled.
      const double cx = std::min(BlockGrid::centreOf(j), p.cols - 1);
      const bool truth = p.inContact(cy, cx);
      agree += (trace.foreground[at] != 0) == truth ? 1 : 0;
      // Orientation on blocks well inside the contact region (all four corners in).
      const bool inner = p.inContact(cy - 7, cx - 7) && p.inContact(cy + 7, cx + 7) && p.inContact(cy - 7, cx + 7) &&
                         p.inContact(cy + 7, cx - 7);
      // Blocks whose four points 7 pixels diagonally from the centre are not all in contact are
      // left out of the angle mean. So are blocks whose orientation is 0.
      if (!inner || trace.orientation[at] == 0) continue;
      const double d = std::fabs(trace.orientation[at] - p.ridgeAngle(cy, cx));
      // Ridge orientations are axial, so the difference is folded into 0..90. For example, 175
      // against 5 gives d = 170, counted as 10.
      errorSum += std::min(d, 180.0 - d);
      ++a.angleBlocks;
    }
  }
  // With no measured block the mean is set to 180, so the error bound below fails instead of
  // dividing by zero.
  a.meanAngleError = a.angleBlocks > 0 ? errorSum / a.angleBlocks : 180.0;
  // The denominator is every block, background ones included.
  a.maskAgreement = static_cast<double>(agree) / (trace.blockRows * trace.blockCols);
  ::testing::Test::RecordProperty("angle_error_x100", static_cast<int>(a.meanAngleError * 100));
  ::testing::Test::RecordProperty("mask_agreement_x1000", static_cast<int>(a.maskAgreement * 1000));
  return a;
}

// Straight ridges at six angles, each needing more than 100 measured blocks, a mean error under 12
// degrees and at least 90% mask agreement.
TEST(PipelineAccuracy, OrientationAndForegroundOnStraightRidges) {
  base::clearError();
  for (const double angle : {0.0, 30.0, 45.0, 90.0, 120.0, 160.0}) {
    sim::RidgePattern p;
    p.angle = angle;
    // The seed follows the angle, for example 30 gives 33, so each case renders the same noise on
    // every run.
    p.seed = static_cast<uint32_t>(angle) + 3;
    const Accuracy a = measure(p);
    EXPECT_GT(a.angleBlocks, 100) << angle;
    EXPECT_LT(a.meanAngleError, 12.0) << angle;
    EXPECT_GE(a.maskAgreement, 0.9) << angle;
  }
}

// Circular ridges around an off-centre point at two periods, held to the same bounds as the
// straight ones.
TEST(PipelineAccuracy, OrientationAndForegroundOnCircularRidges) {
  base::clearError();
  for (const double period : {8.0, 10.0}) {
    sim::RidgePattern p;
    p.circular = true;
    p.period = period;
    p.centreRow = 230.0;
    p.centreCol = 140.0;
    const Accuracy a = measure(p);
    EXPECT_GT(a.angleBlocks, 100) << period;
    EXPECT_LT(a.meanAngleError, 12.0) << period;
    EXPECT_GE(a.maskAgreement, 0.9) << period;
  }
}

TEST(PipelineAccuracy, EveryWaveletLevelCarriesValuesOnRidgeImages) {
  base::clearError();
  for (const bool circular : {false, true}) {
    sim::RidgePattern p;
    p.circular = circular;
    const imagefile::GreyImage img = p.render();
    imagefile::GreyImage work(p.rows, p.cols);
    enhanceImage(img.pixels.data(), work.pixels.data(), p.rows, p.cols);
    model::FeatureVector v{};
    computeFeatures(img.pixels.data(), work.pixels.data(), v.data(), p.rows, p.cols);
    ASSERT_EQ(base::currentError(), 0);
    for (const int profile : {kDarkProfileAt, kBrightProfileAt}) {
      for (int level = 0; level < 5; ++level) {
        // Each level of a profile owns two consecutive values starting at offset 2. Level 0 reads
        // profile+2 and profile+3, and level 4 reads profile+10 and profile+11.
        EXPECT_GT(v[static_cast<std::size_t>(profile + 2 + 2 * level)], 0) << profile << " level " << level;
        EXPECT_GT(v[static_cast<std::size_t>(profile + 3 + 2 * level)], 0) << profile << " level " << level;
      }
    }
    EXPECT_GT(v[kSpotAt + 19], 0);  // the noisy ridges hold some bright spots
  }
}

}  // namespace
}  // namespace ridgekit::scoring
