/*
 * Tests block-level map routines that work in place on row-major byte arrays, with rows passed
 * before columns. These cover region labelling, keeping the largest region, hole filling, gap
 * closing, segmentation of a grey image, windowed block statistics, orientation, quality and
 * centroid cropping. Expected maps are written as digit strings: parseMap turns them into arrays
 * and drawMap turns results back into strings for comparison. The fixture clears the error
 * registry first and requires it to be empty afterwards, so a routine that registers an error
 * fails its test even if its output matches.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/error_registry.h"
#include "imagefile/grey_image.h"
#include "scoring/block_grid.h"
#include "scoring/block_segmentation.h"
#include "scoring/orientation_map.h"
#include "scoring/region_labels.h"

namespace ridgekit::scoring {
namespace {

// Parses a block map drawn as rows of '0'/'1' (or digits).
std::vector<uint8_t> parseMap(const std::vector<std::string>& lines) {
  std::vector<uint8_t> map;
  for (const std::string& line : lines) {
    // Each character becomes ch - '0', so the column count is implied by the line lengths and the
    // caller must pass the same count.
    for (const char ch : line) map.push_back(static_cast<uint8_t>(ch - '0'));
  }
  return map;
}

std::vector<std::string> drawMap(const std::vector<uint8_t>& map, int32_t mapCols) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < map.size(); i += static_cast<std::size_t>(mapCols)) {
    std::string line;
    for (int32_t j = 0; j < mapCols; ++j) line += static_cast<char>('0' + map[i + static_cast<std::size_t>(j)]);
    lines.push_back(line);
  }
  return lines;
}

class BlockMapsTest : public ::testing::Test {
 protected:
  void SetUp() override { base::clearError(); }
  void TearDown() override {
    // Catches an error a routine registered without any visible change to its output.
    EXPECT_EQ(base::currentError(), 0);
    base::clearError();
  }
};

TEST_F(BlockMapsTest, LabelRegionsUsesRootsOfUnionByRank) {
  // The U shape joins labels 1 and 2 in its bottom row: 2's root becomes the root of 1.
  std::vector<uint8_t> map = parseMap({"101", "101", "111"});
  labelRegions(map.data(), 3, 3);
  EXPECT_EQ(drawMap(map, 3), (std::vector<std::string>{"202", "202", "222"}));
}

TEST_F(BlockMapsTest, LabelArraysHoldTheFirstLabelOfAOneCellMap) {
  // Labels start at 1, so a 1 x 1 map needs arrays of 2 entries.
  std::vector<uint8_t> map = {1};
  labelRegions(map.data(), 1, 1);
  EXPECT_EQ(map[0], 1);
  keepLargestRegion(map.data(), 1, 1);
  EXPECT_EQ(map[0], 1);
}

TEST_F(BlockMapsTest, KeepLargestRegionPrefersTheLowestLabelOnTiesAndFillsEmptyMaps) {
  // Two regions of two cells each tie, and the one with the lower label (the top row) is kept.
  std::vector<uint8_t> map = parseMap({"1100", "0000", "0011"});
  keepLargestRegion(map.data(), 3, 4);
  EXPECT_EQ(drawMap(map, 4), (std::vector<std::string>{"1100", "0000", "0000"}));

  std::vector<uint8_t> empty(6, 0);
  keepLargestRegion(empty.data(), 2, 3);
  // A map with no region at all is filled entirely with 1.
  EXPECT_EQ(empty, std::vector<uint8_t>(6, 1));
}

TEST_F(BlockMapsTest, MoreThan255RegionsAreNotCorrupted) {
  // 20 x 20 isolated cells on a 40 x 40 map: 400 provisional labels.
  std::vector<uint8_t> map(40 * 40, 0);
  for (int i = 0; i < 40; i += 2) {
    for (int j = 0; j < 40; j += 2) map[static_cast<std::size_t>(i * 40 + j)] = 1;
  }
  // Cells (0, 0), (0, 1) and (0, 2) now form one region of 3 cells, so they are the only cells
  // kept, which is why index 2 is the bound below.
  map[1] = 1;  // (0, 1) joins (0, 0) and (0, 2): the largest region
  std::vector<uint8_t> largest = map;
  keepLargestRegion(largest.data(), 40, 40);
  for (std::size_t i = 0; i < largest.size(); ++i) EXPECT_EQ(largest[i], i <= 2 ? 1 : 0) << i;

  // In byte form, regions are renumbered in order and the 255th on share 255.
  std::vector<uint8_t> labels = map;
  labelRegions(labels.data(), 40, 40);
  EXPECT_EQ(labels[0], 1);
  EXPECT_EQ(labels[1], 1);
  // Cell (0, 4) is the second region in raster order, so it gets label 2.
  EXPECT_EQ(labels[4], 2);
  // Cell (38, 38) is the last of 398 regions, since the 400 isolated cells lose two to the merge,
  // and it is held at 255.
  EXPECT_EQ(labels[38 * 40 + 38], 255);
  for (std::size_t i = 0; i < labels.size(); ++i) EXPECT_EQ(labels[i] != 0, map[i] != 0) << i;
}

TEST_F(BlockMapsTest, HoleFillingHandlesMoreThan255Holes) {
  // A foreground map with 400 single-block holes: every hole fills.
  std::vector<uint8_t> mask(41 * 41, 1);
  // Odd rows and columns from 1 to 39 give 20 x 20 = 400 enclosed single-block holes.
  for (int i = 1; i < 40; i += 2) {
    for (int j = 1; j < 40; j += 2) mask[static_cast<std::size_t>(i * 41 + j)] = 0;
  }
  mask[0] = 0;  // a background corner touches the border and stays
  fillBlockHoles(mask.data(), 41, 41);
  EXPECT_EQ(mask[0], 0);
  for (std::size_t i = 1; i < mask.size(); ++i) EXPECT_EQ(mask[i], 1) << i;
}

TEST_F(BlockMapsTest, HoleFillingKeepsBaysOpenToTheBorder) {
  // The zero at (2, 2) is enclosed and fills, while the zeros around the ring reach the border and
  // stay.
  std::vector<uint8_t> mask = parseMap({"00000", "01110", "01010", "01110", "00100", "00000"});
  fillBlockHoles(mask.data(), 6, 5);
  EXPECT_EQ(drawMap(mask, 5), (std::vector<std::string>{"00000", "01110", "01110", "01110", "00100", "00000"}));
  // The zeros in column 2 of rows 0 and 1 open onto the top border, so nothing fills.
  std::vector<uint8_t> bay = parseMap({"01010", "01010", "01110"});
  fillBlockHoles(bay.data(), 3, 5);
  EXPECT_EQ(drawMap(bay, 5), (std::vector<std::string>{"01010", "01010", "01110"}));
}

TEST_F(BlockMapsTest, GapClosingFillsOneBlockGapsOnly) {
  // Row 0: (0, 1) lies between two ones and fills, but the two-block gap at (0, 3) and (0, 4)
  // stays. Column 0: rows 1 and 3 fill.
  std::vector<uint8_t> mask = parseMap({"101001", "000000", "100000", "000000", "100000"});
  closeBlockGaps(mask.data(), 5, 6);
  EXPECT_EQ(drawMap(mask, 6), (std::vector<std::string>{"111001", "100000", "100000", "100000", "100000"}));
}

TEST_F(BlockMapsTest, WhiteImageBecomesAllForeground) {
  const imagefile::GreyImage white(60, 45, 255);
  const BlockGrid g = BlockGrid::forImage(60, 45);
  // Filled with 7 so the check proves every cell was written.
  std::vector<uint8_t> mask(static_cast<std::size_t>(g.cells()), 7);
  segmentBlocks(mask.data(), g.blockRows, g.blockCols, white.pixels.data(), 60, 45);
  EXPECT_EQ(mask, std::vector<uint8_t>(static_cast<std::size_t>(g.cells()), 1));
}

TEST_F(BlockMapsTest, SegmentationFindsTexturedBlocksAndCopiesToTheEdgeBlock) {
  // 46 x 46: the last grid row and column (pixel 45 only) have no centre.
  imagefile::GreyImage img(46, 46, 200);
  for (int32_t y = 0; y < 30; ++y) {
    // Rows 0 to 29 hold stripes of 3 dark and 3 light pixels, and the rows below are flat, so only
    // the top two block rows are textured.
    for (int32_t x = 0; x < 46; ++x) img.at(y, x) = static_cast<uint8_t>((x / 3) % 2 != 0 ? 40 : 200);
  }
  const BlockGrid g = BlockGrid::forImage(46, 46);
  ASSERT_EQ(g.blockRows, 4);
  ASSERT_EQ(g.centreRows, 3);
  std::vector<uint8_t> mask(16, 0);
  segmentBlocks(mask.data(), 4, 4, img.pixels.data(), 46, 46);
  // Block column 3 copies column 2, and block row 3 copies row 2.
  EXPECT_EQ(drawMap(mask, 4), (std::vector<std::string>{"1111", "1111", "0000", "0000"}));
}

TEST_F(BlockMapsTest, BlockStatisticsUseTheTruncated14By14Window) {
  imagefile::GreyImage img(20, 20, 0);
  for (int32_t y = 0; y < 20; ++y) {
    for (int32_t x = 0; x < 20; ++x) img.at(y, x) = static_cast<uint8_t>(x < 7 ? 10 : 20);
  }
  // Window columns 0..13: 7 of value 10, 7 of value 20.
  EXPECT_EQ(blockMean(img.pixels.data(), 7, 7, 20, 20), 15);
  // Every pixel is 5 away from the mean of 15, giving a variance of 25.
  EXPECT_EQ(blockVariance(img.pixels.data(), 7, 7, 20, 20, 15), 25);
  // Centre (7, 22) is cut to columns 15..19: all 20.
  EXPECT_EQ(blockMean(img.pixels.data(), 7, 22, 20, 20), 20);
}

TEST_F(BlockMapsTest, FlatBlockHasAngle90AndNoCoherence) {
  const imagefile::GreyImage flat(40, 40, 90);
  // A flat image has no gradient, so the angle falls back to 90 and coherence is 0.
  const OrientationEstimate e = estimateOrientation(flat.pixels.data(), 40, 40, 22, 22);
  EXPECT_EQ(e.angle, 90);
  EXPECT_EQ(e.coherence, 0);
}

TEST_F(BlockMapsTest, StripesGiveTheirRidgeAngleWithFullCoherence) {
  struct Case {
    bool alongRows;
    int32_t angle;
  };
  for (const Case c : {Case{true, 0}, Case{false, 90}}) {
    imagefile::GreyImage img(45, 45);
    for (int32_t y = 0; y < 45; ++y) {
      for (int32_t x = 0; x < 45; ++x)
        img.at(y, x) = static_cast<uint8_t>(((c.alongRows ? y : x) / 4) % 2 != 0 ? 200 : 30);
    }
    const OrientationEstimate e = estimateOrientation(img.pixels.data(), 45, 45, 22, 22);
    EXPECT_EQ(e.angle, c.angle);
    EXPECT_EQ(e.coherence, 255);
  }
}

TEST_F(BlockMapsTest, BlockQualityFixedPoints) {
  EXPECT_EQ(blockQuality(0, 0), 0);
  // Strong texture and full coherence saturate the unit: (2519 - 431) / 8.
  EXPECT_EQ(blockQuality(16000, 255), 261);
  EXPECT_EQ(blockQuality(2000, 200), 254);
}

TEST_F(BlockMapsTest, CentroidCropKeepsA14By14Window) {
  std::vector<uint8_t> map(20 * 20, 1);
  centroidCrop(map.data(), 20, 20);
  int kept = 0;
  for (int i = 0; i < 20; ++i) {
    for (int j = 0; j < 20; ++j) {
      // The window runs from centroid - 6 to centroid + 7, which is 14 rows and 14 columns.
      const bool inside = i >= 3 && i <= 16 && j >= 3 && j <= 16;  // centroid 9: rows 3..16
      EXPECT_EQ(map[static_cast<std::size_t>(i * 20 + j)], inside ? 1 : 0);
      kept += map[static_cast<std::size_t>(i * 20 + j)];
    }
  }
  EXPECT_EQ(kept, 196);
  std::vector<uint8_t> small(14 * 14, 1);
  // A 14 x 14 map already fits the window, so it is left unchanged.
  centroidCrop(small.data(), 14, 14);
  EXPECT_EQ(small, std::vector<uint8_t>(196, 1));
}

}  // namespace
}  // namespace ridgekit::scoring
