// Plain statistics of a print on drawn stripes, where the answers are known.
#include "tools/print_statistics.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace ridgekit::tools {
namespace {

// Vertical stripes of period 10: `dark` columns of grey 40, the rest 200,
// filling rows r0..r1 and columns c0..c1 of a frame of `background`.
std::vector<uint8_t> stripes(int32_t rows, int32_t cols, int32_t dark, uint8_t background, int32_t r0, int32_t r1,
                             int32_t c0, int32_t c1) {
  std::vector<uint8_t> image(static_cast<std::size_t>(rows * cols), background);
  for (int32_t r = r0; r <= r1; ++r) {
    for (int32_t c = c0; c <= c1; ++c) image[static_cast<std::size_t>(r * cols + c)] = (c - c0) % 10 < dark ? 40 : 200;
  }
  return image;
}

TEST(PrintStatisticsTest, RidgeShareGreysAndContrastOfStripes) {
  for (const int32_t dark : {3, 5, 7}) {
    const std::vector<uint8_t> image = stripes(60, 80, dark, 200, 0, 59, 0, 79);
    const PrintStatistics s = printStatistics(image.data(), 60, 80);
    ASSERT_TRUE(s.hasRidges) << dark;
    EXPECT_NEAR(s.ridgeShare, dark / 10.0, 0.02) << dark;
    EXPECT_EQ(s.ridgeGrey, 40.0) << dark;
    EXPECT_EQ(s.valleyGrey, 200.0) << dark;
    EXPECT_EQ(s.contrast, 160.0) << dark;
    EXPECT_GT(s.ridgeArea, 0.95) << dark;  // a neighbourhood cut by the frame may miss a stripe
  }
}

TEST(PrintStatisticsTest, ThePrintsRimAndAFlatFrameDoNotCount) {
  // A patch of stripes on a light background: the band around it, where a
  // neighbourhood takes in both, shows ridges but must not bias the share.
  const std::vector<uint8_t> image = stripes(100, 100, 3, 230, 20, 79, 20, 79);
  const PrintStatistics s = printStatistics(image.data(), 100, 100);
  ASSERT_TRUE(s.hasRidges);
  EXPECT_NEAR(s.ridgeShare, 0.3, 0.03);
  EXPECT_GE(s.ridgeArea, 0.36);
  EXPECT_LE(s.ridgeArea, 0.5);

  const std::vector<uint8_t> flat(100 * 100, 128);
  const PrintStatistics none = printStatistics(flat.data(), 100, 100);
  EXPECT_FALSE(none.hasRidges);
  EXPECT_EQ(none.ridgeArea, 0.0);
  EXPECT_EQ(none.ridgeShare, 0.0);
}

}  // namespace
}  // namespace ridgekit::tools
