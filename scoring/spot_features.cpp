#include "scoring/spot_features.h"

#include <cstddef>

#include "scoring/curve_walk.h"
#include "scoring/feature_stats.h"
#include "scoring/skeleton.h"

namespace ridgekit::scoring {
namespace {

struct Point {
  int32_t dy;
  int32_t dx;
};

// The 8 neighbours at distance 1: the spot itself spreads over them.
constexpr Point kSpotInnerRing[8] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
// Chebyshev distance 2 without the 4 corners: the ridge around a spot,
// as round as a 5 x 5 window allows.
constexpr Point kSpotOuterRing[12] = {{-2, -1}, {-2, 0}, {-2, 1}, {-1, -2}, {0, -2}, {1, -2},
                                      {-1, 2},  {0, 2},  {1, 2},  {2, -1},  {2, 0},  {2, 1}};
// Both rings together: the surroundings whose variance is measured.
constexpr Point kSpotVariancePoints[20] = {{-1, -1}, {-1, 0},  {-1, 1}, {0, -1}, {0, 1},   {1, -1}, {1, 0},
                                           {1, 1},   {-2, -1}, {-2, 0}, {-2, 1}, {-1, -2}, {0, -2}, {1, -2},
                                           {-1, 2},  {0, 2},   {1, 2},  {2, -1}, {2, 0},   {2, 1}};

// Walk distances between spots, in roughly geometric steps (pores lie a few
// pixels apart on a ridge; long gaps mean missing pores).
constexpr int32_t kGapCentres[9] = {2, 3, 4, 6, 8, 13, 21, 34, 56};
// Grey variance around a spot, in roughly geometric steps from a faint
// pore on a smooth ridge to a bright one on a contrasted ridge.
constexpr int32_t kVarianceCentres[10] = {30, 60, 120, 210, 360, 660, 1200, 2220, 4020, 7350};
// Spot histograms are per this many spots; density per this many skeleton pixels.
constexpr int64_t kPerSpots = 1000;
constexpr int64_t kPerLength = 40000;
// Value of a ring with no counting point.
constexpr int64_t kEmptyRing = 255;

template <std::size_t N>
std::size_t gatherRing(const uint8_t* input, const uint8_t* work, int32_t rows, int32_t cols, int32_t y, int32_t x,
                       const Point (&ring)[N], int64_t* out) {
  const bool inside = y >= 2 && y <= rows - 3 && x >= 2 && x <= cols - 3;
  std::size_t n = 0;
  for (const Point& p : ring) {
    const int32_t yy = y + p.dy;
    const int32_t xx = x + p.dx;
    if (!inside && (yy < 0 || yy >= rows || xx < 0 || xx >= cols)) continue;
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(yy) * cols + xx;
    if ((work[at] & kDarkClass) != 0) out[n++] = input[at];
  }
  return n;
}

template <std::size_t N>
int64_t ringMean(const uint8_t* input, const uint8_t* work, int32_t rows, int32_t cols, int32_t y, int32_t x,
                 const Point (&ring)[N]) {
  int64_t values[N];
  const std::size_t n = gatherRing(input, work, rows, cols, y, x, ring, values);
  return n == 0 ? kEmptyRing : roundedMean(values, n);
}

}  // namespace

bool isSpot(const uint8_t* input, const uint8_t* work, int32_t rows, int32_t cols, int32_t y, int32_t x) {
  const int64_t inner = ringMean(input, work, rows, cols, y, x, kSpotInnerRing);
  const int64_t centre = input[static_cast<std::ptrdiff_t>(y) * cols + x];
  if (!(inner < centre)) return false;
  const int64_t outer = ringMean(input, work, rows, cols, y, x, kSpotOuterRing);
  return outer < inner;
}

int64_t spotVariance(const uint8_t* input, const uint8_t* work, int32_t rows, int32_t cols, int32_t y, int32_t x) {
  int64_t values[20];
  const std::size_t n = gatherRing(input, work, rows, cols, y, x, kSpotVariancePoints, values);
  return roundedVariance(values, n);
}

void spotStatistics(const uint8_t* input, uint8_t* work, int32_t rows, int32_t cols, int32_t* out) {
  const int64_t length = markCurves(work, rows, cols, kDarkSkeleton);
  if (length == 0) return;
  int64_t bins[19] = {};
  int64_t gap = 0;
  int64_t spots = 0;
  walkCurves(work, rows, cols, [&](int32_t y, int32_t x) {
    if (isSpot(input, work, rows, cols, y, x)) {
      ++bins[9 + nearestIndex(spotVariance(input, work, rows, cols, y, x), kVarianceCentres)];
      ++bins[nearestIndex(gap, kGapCentres)];
      ++spots;
      gap = 1;
    } else {
      ++gap;
    }
  });
  for (int k = 0; k < 19; ++k) out[k] = toFeature(spots > 0 ? divRound(bins[k] * kPerSpots, spots) : bins[k]);
  out[19] = toFeature(divRound(spots * kPerLength, length));
}

}  // namespace ridgekit::scoring
