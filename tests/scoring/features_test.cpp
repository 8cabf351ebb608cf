#include "scoring/features.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/error_registry.h"
#include "imagefile/grey_image.h"
#include "scoring/curve_walk.h"
#include "scoring/feature_stats.h"
#include "scoring/profile_features.h"
#include "scoring/skeleton.h"
#include "scoring/spot_features.h"
#include "scoring/texture_features.h"

namespace ridgekit::scoring {
namespace {

class FeaturesTest : public ::testing::Test {
 protected:
  void SetUp() override { base::clearError(); }
  void TearDown() override {
    EXPECT_EQ(base::currentError(), 0);
    base::clearError();
  }
};

std::vector<int32_t> features(const imagefile::GreyImage& input, imagefile::GreyImage& work) {
  std::vector<int32_t> v(model::kFeatureCount, -1);
  computeFeatures(input.pixels.data(), work.pixels.data(), v.data(), input.rows, input.cols);
  return v;
}

TEST_F(FeaturesTest, EmptyWorkImageGivesZeroVector) {
  const imagefile::GreyImage input(30, 40, 77);
  imagefile::GreyImage work(30, 40, 0);
  EXPECT_EQ(features(input, work), std::vector<int32_t>(model::kFeatureCount, 0));
}

TEST_F(FeaturesTest, HistogramProductsDoNotOverflowOnFullSizeImages) {
  // 300 x 400 constant foreground: 120000 counted pixels, all in one bin/code.
  const imagefile::GreyImage input(400, 300, 100);
  imagefile::GreyImage work(400, 300, kDarkClass);
  const auto v = features(input, work);
  EXPECT_EQ(v[kGreyHistogramAt + 25], 53687);
  EXPECT_EQ(v[kLbp1At + 0], 53687);  // no neighbour brighter: code 0
  EXPECT_EQ(v[kLbp2At + 0], 53687);
  EXPECT_EQ(v[kPhaseAt + 69], 53687);  // flat: every filter sum is 0, all signs set: code 255
  int64_t sum = 0;
  for (int k = 0; k < 64; ++k) sum += v[static_cast<std::size_t>(k)];
  EXPECT_EQ(sum, 53687);
}

TEST_F(FeaturesTest, RotationFolding) {
  EXPECT_EQ(smallestRotation(1, 1), 1u);
  EXPECT_EQ(smallestRotation(128, 1), 1u);
  EXPECT_EQ(smallestRotation(170, 1), 85u);
  EXPECT_EQ(smallestRotation(85, 1), 85u);
  EXPECT_EQ(smallestRotation(4, 2), 1u);
  EXPECT_EQ(smallestRotation(2, 2), 2u);
  EXPECT_EQ(smallestRotation(128, 2), 2u);
  int64_t counters[256] = {};
  counters[1] = 3;
  counters[128] = 4;
  counters[170] = 5;
  foldByRotation(counters, 1);
  EXPECT_EQ(counters[1], 7);
  EXPECT_EQ(counters[85], 5);
  EXPECT_EQ(counters[128], 4);  // non-representatives are left as they were
}

TEST_F(FeaturesTest, ListStatisticsAndNearestIndex) {
  constexpr int32_t gaps[9] = {2, 3, 4, 6, 8, 13, 21, 34, 56};
  EXPECT_EQ(nearestIndex(5, gaps), 2);
  EXPECT_EQ(nearestIndex(0, gaps), 0);
  EXPECT_EQ(nearestIndex(1000, gaps), 8);
  EXPECT_EQ(nearestIndex(17, gaps), 5);  // 13 and 21 tie: the lower index
  const int64_t list[] = {1, 2, 4};
  EXPECT_EQ(roundedMean(list, 3), 2);      // 7 / 3
  EXPECT_EQ(roundedVariance(list, 3), 2);  // (1 + 0 + 4) / 3 rounded
  const int64_t signs[] = {-3, 2};
  EXPECT_EQ(roundedMeanMagnitude(signs, 2), 3);  // 5 / 2 rounds half away
  EXPECT_EQ(roundedMean(list, 0), 0);
}

// A work image with one dark skeleton curve along row 5, columns 3..9.
struct CurveFixture {
  imagefile::GreyImage input{12, 14, 50};
  imagefile::GreyImage work{12, 14, 0};
  CurveFixture() {
    for (int32_t x = 3; x <= 9; ++x) {
      work.at(5, x) = kDarkClass | kDarkSkeleton;
      input.at(5, x) = static_cast<uint8_t>(10 * x);
    }
  }
};

TEST_F(FeaturesTest, ProfileWalksACurveFromItsEnd) {
  CurveFixture f;
  int32_t out[kProfileEntries] = {};
  profileStatistics(f.input.pixels.data(), f.work.pixels.data(), 12, 14, kDarkSkeleton, out);
  EXPECT_EQ(out[0], 60);   // 30, 40, ..., 90
  EXPECT_EQ(out[1], 400);  // (900 + 400 + 100 + 0 + 100 + 400 + 900) / 7
  for (const uint8_t v : f.work.pixels) EXPECT_EQ(v & kScratchMark, 0);
}

TEST_F(FeaturesTest, ClosedLoopsAreNeverWalked) {
  imagefile::GreyImage input(10, 10, 80);
  imagefile::GreyImage work(10, 10, 0);
  for (int32_t y = 3; y <= 5; ++y) {
    for (int32_t x = 3; x <= 5; ++x) {
      if (y != 4 || x != 4) work.at(y, x) = kDarkClass | kDarkSkeleton;
    }
  }
  const auto v = features(input, work);
  for (int k = kDarkProfileAt; k < kDarkProfileAt + kProfileEntries; ++k)
    EXPECT_EQ(v[static_cast<std::size_t>(k)], 0) << k;
  for (int k = kSpotAt; k < kSpotAt + kSpotEntries; ++k) EXPECT_EQ(v[static_cast<std::size_t>(k)], 0) << k;
  for (const uint8_t p : work.pixels) EXPECT_EQ(p & kScratchMark, 0);
}

TEST_F(FeaturesTest, CurveWalksFollowTheFrameEdgesInRasterOrder) {
  // Curve A starts inside and runs along the top, left and bottom edges;
  // curve B is found after a run of unmarked pixels and ends on the right
  // edge, taking the first marked neighbour in raster order at its fork;
  // (3, 7) is a lone pixel; (0, 7) lies on the edge where no walk starts.
  struct Pixel {
    int32_t y, x;
  };
  const std::vector<Pixel> want = {{1, 3}, {0, 2},  {0, 1},  {0, 0},  {1, 0},  {2, 0},  {3, 1}, {4, 2},
                                   {4, 3}, {2, 11}, {1, 12}, {1, 13}, {2, 13}, {3, 13}, {3, 7}};
  const int32_t rows = 5;
  const int32_t cols = 14;
  imagefile::GreyImage work(rows, cols, kDarkClass);
  for (const Pixel p : want) work.at(p.y, p.x) |= kDarkSkeleton;
  work.at(0, 7) |= kDarkSkeleton;
  work.at(4, 8) |= kBrightSkeleton;  // another skeleton: not walked
  const imagefile::GreyImage before = work;
  EXPECT_EQ(markCurves(work.pixels.data(), rows, cols, kDarkSkeleton), 16);
  std::vector<Pixel> visited;
  visited.reserve(want.size());
  walkCurves(work.pixels.data(), rows, cols, [&](int32_t y, int32_t x) { visited.push_back({y, x}); });
  ASSERT_EQ(visited.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(visited[i].y, want[i].y) << i;
    EXPECT_EQ(visited[i].x, want[i].x) << i;
  }
  EXPECT_EQ(work.pixels, before.pixels);  // every mark cleared, nothing else changed
}

TEST_F(FeaturesTest, ShortProfilesGiveEmptyWaveletLevelsWithoutError) {
  for (std::size_t m : {0u, 1u, 2u, 3u}) {
    std::vector<int64_t> profile(m, 100);
    int32_t out[12];
    for (int32_t& o : out) o = -1;
    waveletStatistics(profile, out);
    EXPECT_EQ(base::currentError(), 0) << m;
    if (m >= 2) {
      // Level 1 has one detail of a constant pair; later levels have none.
      for (int k = 2; k < 12; ++k) EXPECT_EQ(out[k], 0) << m << " " << k;
    } else {
      for (int k = 0; k < 12; ++k) EXPECT_EQ(out[k], 0) << m << " " << k;
    }
  }
}

TEST_F(FeaturesTest, WaveletLevelsKeepTheirScale) {
  // A ridge profile of period 12 on a slow drift: every level must carry values.
  std::vector<int64_t> profile;
  for (int i = 0; i < 600; ++i) profile.push_back(100 + (i % 12 < 6 ? 40 : -40) + (i / 40) * 3 + (i * 7919) % 11);
  int32_t out[12];
  waveletStatistics(profile, out);
  for (int level = 0; level < 5; ++level) EXPECT_GT(out[2 * level], 0) << level;
  // The final approximations keep the grey scale times 32 (mean around 140 x 32).
  EXPECT_GT(out[10], 100 * 32);
  EXPECT_LT(out[10], 180 * 32);
  // Low-pass taps sum to the level divisor; high-pass taps sum to 0.
  int64_t low = 0;
  int64_t high = 0;
  for (int j = 0; j < kWaveletTaps; ++j) {
    low += waveletLowTaps()[j];
    high += waveletHighTaps()[j];
  }
  EXPECT_EQ(low, 262144);
  EXPECT_EQ(high, 0);
}

TEST_F(FeaturesTest, SpotIsBrighterThanItsRings) {
  imagefile::GreyImage input(9, 9, 40);
  imagefile::GreyImage work(9, 9, kDarkClass);
  for (int32_t y = 3; y <= 5; ++y) {
    for (int32_t x = 3; x <= 5; ++x) input.at(y, x) = 90;
  }
  input.at(4, 4) = 150;
  EXPECT_TRUE(isSpot(input.pixels.data(), work.pixels.data(), 9, 9, 4, 4));
  EXPECT_FALSE(isSpot(input.pixels.data(), work.pixels.data(), 9, 9, 1, 1));
  // Ring points outside the dark class do not count; with none the ring is 255.
  imagefile::GreyImage bright(9, 9, kBrightClass);
  EXPECT_FALSE(isSpot(input.pixels.data(), bright.pixels.data(), 9, 9, 4, 4));
  EXPECT_EQ(spotVariance(input.pixels.data(), bright.pixels.data(), 9, 9, 4, 4), 0);
  // Inner ring 8 x 90, outer ring 12 x 40: mean 60, variance 600.
  EXPECT_EQ(spotVariance(input.pixels.data(), work.pixels.data(), 9, 9, 4, 4), 600);
  // Near the image corner only the points inside count.
  EXPECT_FALSE(isSpot(input.pixels.data(), work.pixels.data(), 9, 9, 0, 0));
}

TEST_F(FeaturesTest, SpotStatisticsCountGapsAndDensity) {
  // A dark curve along row 6 with spots at columns 4 and 10 (gap 6).
  imagefile::GreyImage input(13, 16, 40);
  imagefile::GreyImage work(13, 16, kDarkClass);
  for (int32_t x = 2; x <= 13; ++x) work.at(6, x) = kDarkClass | kDarkSkeleton;
  // Each spot: 150 in the middle, 100 above and below, 60 on the curve beside it, 40 around.
  for (const int32_t cx : {4, 10}) {
    for (int32_t x = cx - 1; x <= cx + 1; ++x) {
      input.at(5, x) = 100;
      input.at(7, x) = 100;
    }
    input.at(6, cx - 1) = 60;
    input.at(6, cx + 1) = 60;
    input.at(6, cx) = 150;
  }
  int32_t out[kSpotEntries] = {};
  spotStatistics(input.pixels.data(), work.pixels.data(), 13, 16, out);
  // The walk starts at column 2: the first spot comes with gap 2, the second with gap 6.
  EXPECT_EQ(out[0], 500);    // gap 2
  EXPECT_EQ(out[3], 500);    // gap 6
  EXPECT_EQ(out[19], 6667);  // 2 spots x 40000 / 12 pixels, rounded
}

TEST_F(FeaturesTest, TextureHistogramsMatchPerPixelCodes) {
  imagefile::GreyImage input(23, 31);
  imagefile::GreyImage work(23, 31, 0);
  uint32_t state = 12345;
  for (std::size_t i = 0; i < input.pixels.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    input.pixels[i] = static_cast<uint8_t>(state >> 24);
    work.pixels[i] = (state >> 8) % 3 != 0 ? kDarkClass : 0;
  }
  int64_t counters[256] = {};
  int64_t n = 0;
  for (int32_t y = 2; y < 21; ++y) {
    for (int32_t x = 2; x < 29; ++x) {
      if (work.at(y, x) == 0) continue;
      ++counters[phaseCode(input.pixels.data(), 31, y, x)];
      ++n;
    }
  }
  foldByRotation(counters, 2);
  int32_t got[kPhaseClassCount] = {};
  phaseHistogram(input.pixels.data(), work.pixels.data(), 23, 31, got);
  const int32_t classes[] = {0, 1, 2, 3, 5, 85, 170, 255};
  const int index[] = {0, 1, 2, 3, 4, 46, 64, 69};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(got[index[i]], counters[classes[i]] * 53687 / n) << classes[i];
  int64_t sum = 0;
  for (const int32_t v : got) sum += v;
  EXPECT_GT(sum, 53687 - 70);
  EXPECT_LE(sum, 53687);
}

// The histograms compute codes for runs of pixels along a row: rows as wide
// as one run, one pixel more (the last run overlaps the one before), several
// runs, and runs with no work pixel must all count each work pixel once, with
// the code of the per-pixel definition.
TEST_F(FeaturesTest, TextureHistogramsCountEachWorkPixelOnceOnWideRows) {
  const auto lbpCode = [](const imagefile::GreyImage& in, int32_t y, int32_t x, int32_t radius) {
    const uint8_t c = in.at(y, x);
    const int32_t dy[8] = {-1, -radius, -1, 0, 1, radius, 1, 0};
    const int32_t dx[8] = {-1, 0, 1, radius, 1, 0, -1, -radius};
    uint32_t code = 0;
    for (int j = 0; j < 8; ++j) code |= static_cast<uint32_t>(in.at(y + dy[j], x + dx[j]) > c) << j;
    return code;
  };
  // Expected entries: per-pixel codes folded by rotation, one entry per class
  // representative in increasing order.
  const auto expected = [](int64_t(&counters)[256], int64_t n, int step) {
    foldByRotation(counters, step);
    std::vector<int32_t> out;
    for (uint32_t v = 0; v < 256; ++v) {
      if (smallestRotation(v, step) == v) out.push_back(static_cast<int32_t>(counters[v] * 53687 / n));
    }
    return out;
  };
  struct Case {
    int32_t rows;
    int32_t cols;
  };
  for (const Case& c : {Case{9, 36}, Case{9, 37}, Case{12, 80}, Case{7, 140}}) {
    SCOPED_TRACE(c.cols);
    imagefile::GreyImage input(c.rows, c.cols);
    imagefile::GreyImage work(c.rows, c.cols, 0);
    uint32_t state = 777;
    for (int32_t y = 0; y < c.rows; ++y) {
      for (int32_t x = 0; x < c.cols; ++x) {
        state = state * 1664525u + 1013904223u;
        input.at(y, x) = static_cast<uint8_t>(state >> 24);
        // Columns 40..79 hold no work pixel: whole runs without one.
        if ((x < 40 || x >= 80) && (state >> 8) % 4 != 0) work.at(y, x) = kDarkClass;
      }
    }
    for (const int32_t radius : {1, 2}) {
      int64_t counters[256] = {};
      int64_t n = 0;
      for (int32_t y = radius; y < c.rows - radius; ++y) {
        for (int32_t x = radius; x < c.cols - radius; ++x) {
          if (work.at(y, x) == 0) continue;
          ++counters[lbpCode(input, y, x, radius)];
          ++n;
        }
      }
      int32_t got[kLbpClassCount] = {};
      lbpHistogram(input.pixels.data(), work.pixels.data(), c.rows, c.cols, radius, got);
      EXPECT_EQ(std::vector<int32_t>(got, got + kLbpClassCount), expected(counters, n, 1)) << "radius " << radius;
    }
    int64_t counters[256] = {};
    int64_t n = 0;
    for (int32_t y = 2; y < c.rows - 2; ++y) {
      for (int32_t x = 2; x < c.cols - 2; ++x) {
        if (work.at(y, x) == 0) continue;
        ++counters[phaseCode(input.pixels.data(), c.cols, y, x)];
        ++n;
      }
    }
    int32_t got[kPhaseClassCount] = {};
    phaseHistogram(input.pixels.data(), work.pixels.data(), c.rows, c.cols, got);
    EXPECT_EQ(std::vector<int32_t>(got, got + kPhaseClassCount), expected(counters, n, 2));
  }
}

}  // namespace
}  // namespace ridgekit::scoring
