// MeanLevel, EdgeScore and the exposure proposal of every device type's table.
#include "detect/frame_measures.h"

#include <gtest/gtest.h>

#include <vector>

#include "detect/strip_quality.h"

namespace ridgekit::detect {
namespace {

TEST(NextExposureLevel, FollowsEachDeviceTable) {
  struct Case {
    int32_t type, kind, m, a, b;
    bool fresh;
    int32_t expected;
  };
  const Case cases[] = {
      // Type 4, kind 4: plateau at 65; a measure from an older level counts 7 more.
      {4, 4, 45, 0, 0, true, -1},    // entry 4 is 65
      {4, 4, 45, 0, 0, false, -1},   // 52: entry 5 is 65
      {4, 4, 35, 0, 0, true, 55},    // 45 + 5 * (65 - 45) / 10
      {4, 4, 35, 0, 0, false, -1},   // 42: entry 4
      {4, 4, 10, 0, 0, true, 15},    // entry 1 exactly
      {4, 4, 85, 60, 50, true, 88},  // 66 + 5 * 24 / 10 = 78, plus a - b
      {4, 4, 100, 0, 0, true, 100},  // the last entry is taken as it stands
      {4, 4, 5, 10, 30, true, 0},    // 0 + 5 * 15 / 10 - 20 is limited to 0
      // Type 5, kind 4: plateau at 50, offset 8.
      {5, 4, 25, 0, 0, true, -1},
      {5, 4, 12, 0, 0, false, -1},   // 20: entry 2 is 50
      {5, 4, 75, 0, 0, true, 60},    // 51 + 5 * 19 / 10
      {5, 4, 95, 0, 0, false, 100},  // 103 is limited to 100
      // Types 6 / kind 5 and 10 / kind 6: plateau 45..50, no offset.
      {6, 5, 95, 20, 20, true, 75},  // 70 + 5 * 10 / 10
      {6, 5, 45, 0, 0, false, -1},
      {6, 5, 65, 0, 0, true, -1},
      {10, 6, 70, 0, 0, true, 51},
      {10, 6, 35, 0, 0, true, 40},  // 35 + 5 * 10 / 10
      {10, 6, 35, 0, 0, false, 40},
      {10, 6, 0, 0, 0, true, 0},
      {10, 6, 95, 30, 40, true, 65},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NextExposureLevel(c.type, c.kind, c.m, c.a, c.b, c.fresh), c.expected)
        << "type " << c.type << " kind " << c.kind << " m " << c.m << " fresh " << c.fresh;
  }
}

TEST(NextExposureLevel, PairsWithoutTableKeepTheLevel) {
  for (auto [type, kind] : {std::pair{4, 5}, {5, 6}, {6, 6}, {10, 5}, {20, 4}, {0, 0}})
    EXPECT_EQ(NextExposureLevel(type, kind, 90, 0, 0, true), -1) << type << "/" << kind;
}

TEST(NextExposureLevel, MeasuresOutsideTheRangeStayInsideTheTable) {
  EXPECT_EQ(NextExposureLevel(10, 6, -50, 0, 0, true), 0);
  EXPECT_EQ(NextExposureLevel(10, 6, 500, 0, 0, true), 80);
  EXPECT_EQ(NextExposureLevel(4, 4, 1000, 0, 0, false), 100);
}

TEST(MeanLevel, ScalesGreyToHundredAndInverts) {
  std::vector<uint8_t> strip(kStripBytes, 255);
  EXPECT_EQ(MeanLevel(kStripWidth, strip.data(), false, false, 0), 100);
  EXPECT_EQ(MeanLevel(kStripWidth, strip.data(), true, false, 0), 0);
  std::fill(strip.begin(), strip.end(), 128);
  EXPECT_EQ(MeanLevel(kStripWidth, strip.data(), false, false, 0), 50);  // 50.2 + 0.5
  EXPECT_EQ(MeanLevel(kStripWidth, strip.data(), true, false, 0), 50);   // 127: 49.8 + 0.5
}

TEST(MeanLevel, StripAreaLiesBelowTheStepRow) {
  // A 300-column frame, white except rows 200..274 of columns 75..204 (step row 150).
  const int32_t width = 300;
  std::vector<uint8_t> frame(static_cast<std::size_t>(width) * 400, 255);
  for (int32_t r = 200; r < 275; ++r)
    for (int32_t c = 75; c < 205; ++c) frame[static_cast<std::size_t>(r * width + c)] = 0;
  EXPECT_EQ(MeanLevel(width, frame.data(), false, true, 150), 0);
  EXPECT_EQ(MeanLevel(width, frame.data(), false, true, 151), 1);  // one white row in: 255 / 75 = 3 grey
}

TEST(EdgeScore, FlatIsZeroAndACheckerboardCountsEveryPair) {
  std::vector<uint8_t> strip(kStripBytes, 90);
  EXPECT_EQ(EdgeScore(strip.data()), 0);
  // Squares of 2 x 2 pixels: every sampled pair differs, 4837 pairs in all: (4837 - 2000) * 100 / 3000.
  for (int32_t y = 0; y < kStripHeight; ++y)
    for (int32_t x = 0; x < kStripWidth; ++x)
      strip[static_cast<std::size_t>(y * kStripWidth + x)] = ((x / 2 + y / 2) % 2) != 0 ? 200 : 20;
  EXPECT_EQ(EdgeScore(strip.data()), 94);
}

}  // namespace
}  // namespace ridgekit::detect
