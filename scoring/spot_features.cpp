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

// Calls visit(at) with the offset of each point of ring around (y, x) that
// lies in the image. Away from the border all do, so the checks are left to
// the rare pixels near it, and the unrolled loop has the offsets as constant
// multiples of cols.
template <std::size_t N, typename Visit>
void forEachPoint(int32_t rows, int32_t cols, int32_t y, int32_t x, const Point (&ring)[N], Visit visit) {
  const std::ptrdiff_t centre = static_cast<std::ptrdiff_t>(y) * cols + x;
  if (y >= 2 && y <= rows - 3 && x >= 2 && x <= cols - 3) {
#pragma GCC unroll 20
    for (const Point& p : ring) visit(centre + static_cast<std::ptrdiff_t>(p.dy) * cols + p.dx);
    return;
  }
  for (const Point& p : ring) {
    const int32_t yy = y + p.dy;
    const int32_t xx = x + p.dx;
    if (yy >= 0 && yy < rows && xx >= 0 && xx < cols) visit(centre + static_cast<std::ptrdiff_t>(p.dy) * cols + p.dx);
  }
}

// 1 for a dark-class pixel, else 0: a weight instead of a branch.
int64_t darkWeight(const uint8_t* work, std::ptrdiff_t at) { return (work[at] & kDarkClass) != 0 ? 1 : 0; }

// Sum and number of the dark-class values of a ring around (y, x).
struct RingSum {
  int64_t sum = 0;
  int64_t count = 0;
};

template <std::size_t N>
RingSum ringSum(const uint8_t* input, const uint8_t* work, int32_t rows, int32_t cols, int32_t y, int32_t x,
                const Point (&ring)[N]) {
  RingSum s;
  forEachPoint(rows, cols, y, x, ring, [&](std::ptrdiff_t at) {
    const int64_t dark = darkWeight(work, at);
    s.sum += dark * input[at];
    s.count += dark;
  });
  return s;
}

// divRound(s.sum, s.count) < v for a non-empty ring, without the division:
// (sum + count / 2) / count < v exactly when sum + count / 2 < v count.
bool meanBelow(const RingSum& s, int64_t v) { return s.count != 0 && s.sum + s.count / 2 < v * s.count; }

}  // namespace

// A ring with no dark point counts as 255, which is below no grey value.
bool isSpot(const uint8_t* input, const uint8_t* work, int32_t rows, int32_t cols, int32_t y, int32_t x) {
  const RingSum inner = ringSum(input, work, rows, cols, y, x, kSpotInnerRing);
  const int64_t centre = input[static_cast<std::ptrdiff_t>(y) * cols + x];
  if (!meanBelow(inner, centre)) return false;
  const RingSum outer = ringSum(input, work, rows, cols, y, x, kSpotOuterRing);
  return meanBelow(outer, divRound(inner.sum, inner.count));
}

// roundedVariance of the dark values: their rounded mean, then the rounded
// mean of the squared differences, both with 0/1 weights.
int64_t spotVariance(const uint8_t* input, const uint8_t* work, int32_t rows, int32_t cols, int32_t y, int32_t x) {
  const RingSum all = ringSum(input, work, rows, cols, y, x, kSpotVariancePoints);
  if (all.count == 0) return 0;
  const int64_t mean = divRound(all.sum, all.count);
  int64_t squares = 0;
  forEachPoint(rows, cols, y, x, kSpotVariancePoints, [&](std::ptrdiff_t at) {
    const int64_t d = input[at] - mean;
    squares += darkWeight(work, at) * d * d;
  });
  return divRound(squares, all.count);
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
