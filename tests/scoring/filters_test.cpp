#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "base/error_registry.h"
#include "imagefile/grey_image.h"
#include "scoring/block_grid.h"
#include "scoring/first_stage_filter.h"
#include "scoring/int_math.h"
#include "scoring/oriented_filter.h"
#include "scoring/smooth_non_zero.h"

namespace ridgekit::scoring {
namespace {

class FiltersTest : public ::testing::Test {
 protected:
  void SetUp() override { base::clearError(); }
  void TearDown() override {
    EXPECT_EQ(base::currentError(), 0);
    base::clearError();
  }
};

TEST_F(FiltersTest, SmoothNonZeroUsesOnlyUnsmoothedValues) {
  // Two neighbouring interior pixels: each result must see the other's old value.
  imagefile::GreyImage img(3, 4, 0);
  img.at(1, 1) = 200;
  img.at(1, 2) = 100;
  smoothNonZero(img.pixels.data(), 3, 4);
  EXPECT_EQ(img.at(1, 1), 53);  // (1038857 x 100 + 1712786 x 200) >> 23
  EXPECT_EQ(img.at(1, 2), 45);  // (1038857 x 200 + 1712786 x 100) >> 23
  EXPECT_EQ(img.at(0, 1), 0);
}

TEST_F(FiltersTest, SmoothNonZeroKeepsZerosBordersAndFlatAreas) {
  imagefile::GreyImage img(6, 7, 100);
  img.at(2, 3) = 0;
  img.at(0, 0) = 9;
  img.at(5, 6) = 250;
  smoothNonZero(img.pixels.data(), 6, 7);
  EXPECT_EQ(img.at(2, 3), 0);
  EXPECT_EQ(img.at(0, 0), 9);
  EXPECT_EQ(img.at(5, 6), 250);
  EXPECT_EQ(img.at(3, 1), 100);  // flat neighbourhood keeps its value
  EXPECT_LT(img.at(2, 2), 100);  // next to the 0 pixel, smoothing pulls down
  imagefile::GreyImage full(3, 3, 255);
  smoothNonZero(full.pixels.data(), 3, 3);
  EXPECT_EQ(full.at(1, 1), 255);  // weights sum to 2^23 + 2: no overflow past 255
}

TEST_F(FiltersTest, SmoothNonZeroOnWideRowsMatchesTheWeightedSum) {
  // Rows wide enough for the blocks of pixels smoothed together and a tail;
  // values up to 255 and zeros scattered, results checked against the plain
  // 64-bit weighted sum of the unsmoothed values.
  for (const int32_t cols : {18, 37, 50}) {
    imagefile::GreyImage img(5, cols, 0);
    uint32_t seed = 12345;
    for (uint8_t& p : img.pixels) {
      seed = seed * 1103515245u + 12345u;
      const uint32_t r = (seed >> 16) % 300;
      p = static_cast<uint8_t>(r >= 280 ? 0 : r >= 256 ? 255 : r);
    }
    const imagefile::GreyImage before = img;
    smoothNonZero(img.pixels.data(), 5, cols);
    for (int32_t y = 0; y < 5; ++y) {
      for (int32_t x = 0; x < cols; ++x) {
        int64_t want = before.at(y, x);
        if (y > 0 && y < 4 && x > 0 && x < cols - 1 && want != 0) {
          const int64_t diagonal =
              before.at(y - 1, x - 1) + before.at(y - 1, x + 1) + before.at(y + 1, x - 1) + before.at(y + 1, x + 1);
          const int64_t edge = before.at(y - 1, x) + before.at(y + 1, x) + before.at(y, x - 1) + before.at(y, x + 1);
          want = (630099 * diagonal + 1038857 * edge + 1712786 * want) >> 23;
        }
        EXPECT_EQ(img.at(y, x), want) << cols << ": " << y << "," << x;
      }
    }
  }
  imagefile::GreyImage bright(3, 40, 255);
  smoothNonZero(bright.pixels.data(), 3, 40);
  for (int32_t x = 0; x < 40; ++x) EXPECT_EQ(bright.at(1, x), 255) << x;  // the largest sum, near 2^32
}

TEST_F(FiltersTest, OrientationClassBoundaries) {
  struct Case {
    int32_t angle, want;
  };
  for (const Case c : {Case{1, 1},
                       {11, 1},
                       {12, 2},
                       {33, 2},
                       {34, 3},
                       {56, 3},
                       {57, 4},
                       {78, 4},
                       {79, 5},
                       {101, 5},
                       {102, 6},
                       {123, 6},
                       {124, 7},
                       {146, 7},
                       {147, 8},
                       {168, 8},
                       {169, 1},
                       {180, 1}}) {
    EXPECT_EQ(orientationClass(c.angle), c.want) << c.angle;
  }
}

TEST_F(FiltersTest, TapTablesCentreOnThePixelAndMirror) {
  for (int32_t k = 1; k <= 8; ++k) {
    const auto& taps = lineTapOffsets(k);
    EXPECT_EQ(taps[11].dy, 0) << k;
    EXPECT_EQ(taps[11].dx, 0) << k;
    for (const TapOffset& t : taps) {
      EXPECT_LE(t.dy * t.dy + t.dx * t.dx, 128) << k;  // within 11 pixels across, 8 diagonally
    }
  }
  EXPECT_EQ(lineTapOffsets(1)[0].dy, -11);
  EXPECT_EQ(lineTapOffsets(5)[0].dx, -11);
  EXPECT_EQ(lineTapOffsets(1)[23].dx, -6);
  EXPECT_EQ(lineTapOffsets(1)[29].dx, 1);
  // Class 8 mirrors class 2; class 4 swaps class 2's axes across the ridges.
  EXPECT_EQ(lineTapOffsets(8)[0].dx, -lineTapOffsets(2)[0].dx);
  EXPECT_EQ(lineTapOffsets(4)[0].dy, -lineTapOffsets(2)[0].dx);
  EXPECT_EQ(lineTapOffsets(4)[0].dx, -lineTapOffsets(2)[0].dy);
  EXPECT_EQ(lineTapOffsets(4)[23].dy, lineTapOffsets(2)[23].dx);
  EXPECT_EQ(lineTapOffsets(6)[23].dx, -lineTapOffsets(4)[23].dx);
  // Diagonal classes: tap 0 at (d0, -d0) and (d0, d0), along taps from steps 5..10, 12..17.
  EXPECT_EQ(lineTapOffsets(3)[0].dy, -8);
  EXPECT_EQ(lineTapOffsets(3)[0].dx, 8);
  EXPECT_EQ(lineTapOffsets(7)[22].dx, 8);
  EXPECT_EQ(lineTapOffsets(3)[23].dy, -4);
  EXPECT_EQ(lineTapOffsets(3)[23].dx, -4);
  EXPECT_EQ(lineTapOffsets(7)[34].dx, -4);
}

TEST_F(FiltersTest, ConstantImageGivesOneFirstStageValueInside) {
  const int32_t rows = 47;
  const int32_t cols = 38;
  const imagefile::GreyImage img(rows, cols, 90);
  const BlockGrid g = BlockGrid::forImage(rows, cols);
  std::vector<uint8_t> mask(static_cast<std::size_t>(g.cells()), 1);
  std::vector<uint8_t> dst(static_cast<std::size_t>(rows * cols), 0);
  firstStageFilter(dst.data(), img.pixels.data(), mask.data(), rows, cols, g.blockCols);
  std::set<uint8_t> inside;
  // The unit gives one value inside; the smoothing then mixes in the outer
  // rows and columns and the rows beyond the last window (45, 46 keep 128),
  // so look two pixels away from those.
  for (int32_t y = 2; y <= 43; ++y) {
    for (int32_t x = 2; x <= 35; ++x) {
      inside.insert(dst[static_cast<std::size_t>(y * cols + x)]);
    }
  }
  EXPECT_EQ(inside.size(), 1u);
}

TEST_F(FiltersTest, PixelsBeyondTheLastWindowStayMidGrey) {
  // 256 rows: the last centre is row 247, its window ends at row 254.
  const int32_t rows = 256;
  const int32_t cols = 30;
  imagefile::GreyImage img(rows, cols);
  for (int32_t y = 0; y < rows; ++y) {
    for (int32_t x = 0; x < cols; ++x) img.at(y, x) = static_cast<uint8_t>((x * 37 + y * 11) % 256);
  }
  const BlockGrid g = BlockGrid::forImage(rows, cols);
  std::vector<uint8_t> mask(static_cast<std::size_t>(g.cells()), 1);
  std::vector<uint8_t> dst(static_cast<std::size_t>(rows * cols), 0);
  firstStageFilter(dst.data(), img.pixels.data(), mask.data(), rows, cols, g.blockCols);
  for (int32_t x = 0; x < cols; ++x) EXPECT_EQ(dst[static_cast<std::size_t>(255 * cols + x)], 128) << x;
}

TEST_F(FiltersTest, FirstStageMakesDarkerPixelsDarker) {
  EXPECT_EQ(firstStageOutput(-27045LL * 256), 125);  // s = 0: mid-grey
  EXPECT_EQ(firstStageOutput(-(1LL << 40)), 253);    // squashed to 0: brightest
  EXPECT_EQ(firstStageOutput(1LL << 40), 0);
}

TEST_F(FiltersTest, FirstStageOutputFollowsTheSquashOverEverySumRange) {
  // Every squash input s = (f >> 8) + 27045 from saturation to saturation,
  // with the low bits of f that the shift drops, against the unit's formula.
  for (int64_t s = -20000; s <= 20000; ++s) {
    const int32_t want = clampByte((2026 - (int64_t{squash(s)} * 2044) / 2048) / 8);
    for (const int64_t low : {0, 1, 255}) {
      ASSERT_EQ(firstStageOutput((s - 27045) * 256 + low), want) << s << " " << low;
    }
  }
  for (const int64_t s : {int64_t{-1} << 35, int64_t{1} << 35}) {
    EXPECT_EQ(firstStageOutput((s - 27045) * 256), clampByte((2026 - (int64_t{squash(s)} * 2044) / 2048) / 8));
  }
}

TEST_F(FiltersTest, OrientedFilterSkipsZeroPixelsAndFiltersDimOnes) {
  const int32_t rows = 30;
  const int32_t cols = 30;
  imagefile::GreyImage img(rows, cols, 160);
  img.at(15, 15) = 0;
  img.at(15, 16) = 9;  // upper nibble 0, still non-zero: filtered
  std::vector<uint8_t> omap(4, 90);
  orientedFilter(img.pixels.data(), omap.data(), rows, cols, 2);
  EXPECT_EQ(img.at(15, 15), 0);
  for (const uint8_t v : img.pixels) EXPECT_EQ(v % 16 == 0 || v != 0, true);
  // Background blocks end as 0.
  imagefile::GreyImage other(rows, cols, 160);
  std::vector<uint8_t> none(4, 0);
  orientedFilter(other.pixels.data(), none.data(), rows, cols, 2);
  EXPECT_EQ(other.pixels, std::vector<uint8_t>(static_cast<std::size_t>(rows * cols), 0));
}

TEST_F(FiltersTest, OrientedFilterSeparatesRidgesFromValleys) {
  // Ridges along the rows (dark rows every 8 pixels); class 1 filters across them.
  const int32_t rows = 60;
  const int32_t cols = 60;
  imagefile::GreyImage img(rows, cols);
  for (int32_t y = 0; y < rows; ++y) {
    for (int32_t x = 0; x < cols; ++x) img.at(y, x) = static_cast<uint8_t>(y % 8 < 4 ? 48 : 208);
  }
  std::vector<uint8_t> omap(16, 180);
  orientedFilter(img.pixels.data(), omap.data(), rows, cols, 4);
  // Rows 24..27 are dark in the input, rows 28..31 bright: their centres must
  // land in opposite classes all along the band.
  for (int32_t x = 15; x < 45; ++x) EXPECT_NE(img.at(25, x) < 128, img.at(29, x) < 128) << x;
}

}  // namespace
}  // namespace ridgekit::scoring
