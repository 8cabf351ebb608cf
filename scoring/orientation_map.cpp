/*
 * Estimates ridge orientation and its reliability for each block of a fingerprint-style image. It
 * takes gradient moments around a block centre and derives an angle and a coherence from them. A
 * learned unit turns coherence and grey variance into a quality score. buildOrientationAndQuality
 * only fills blocks that are non-zero in omap on entry, then extends the values to edge blocks and
 * smooths the quality. centroidCrop then trims large maps to a window around their mass.
 */
#include "scoring/orientation_map.h"

#include <cstddef>
#include <new>
#include <vector>

#include "base/error_registry.h"
#include "scoring/block_grid.h"
#include "scoring/block_segmentation.h"
#include "scoring/int_math.h"

namespace ridgekit::scoring {
namespace {

// Moments above this are scaled down so that the rescale to 16384 fits 32 bits.
constexpr int64_t kMomentLimit = 131071;
// Common scale of the moments before the coherence root.
constexpr int64_t kMomentScale = 16384;
// Half the side of the sampled neighbourhood, and the sampling step.
constexpr int32_t kReach = 12;
constexpr int32_t kStep = 2;
// Largest block window kept by centroidCrop: 14 x 14 blocks = 196.
constexpr int32_t kCropBlocks = 196;

}  // namespace

OrientationEstimate estimateOrientation(const uint8_t* image, int32_t rows, int32_t cols, int32_t r, int32_t c) {
  // Interior means every sampled 3 x 3 neighbourhood lies inside the image. The outermost sample
  // row r - 12 needs row r - 13 >= 0, and r + 12 needs r + 13 <= rows - 1, so the bounds checks
  // can be skipped there.
  const bool interior = r >= 13 && r <= rows - 14 && c >= 13 && c <= cols - 14;
  // At most 13 x 13 samples of |g| <= 765: every sum fits 32 bits.
  int32_t sxx = 0;
  int32_t syy = 0;
  int32_t sxy = 0;
  for (int32_t y = r - kReach; y <= r + kReach; y += kStep) {
    // Border rows and columns are skipped because the gradient reads one pixel on each side.
    if (!interior && (y <= 0 || y >= rows - 1)) continue;
    const uint8_t* up = image + static_cast<std::ptrdiff_t>(y - 1) * cols;
    const uint8_t* mid = up + cols;
    const uint8_t* down = mid + cols;
    for (int32_t x = c - kReach; x <= c + kReach; x += kStep) {
      if (!interior && (x <= 0 || x >= cols - 1)) continue;
      // The products are the same whichever sign the gradient pair takes.
      const int32_t gx = (up[x + 1] + mid[x + 1] + down[x + 1]) - (up[x - 1] + mid[x - 1] + down[x - 1]);
      const int32_t gy = (down[x - 1] + down[x] + down[x + 1]) - (up[x - 1] + up[x] + up[x + 1]);
      sxx += gx * gx;
      syy += gy * gy;
      sxy += gx * gy;
    }
  }
  int64_t gxx = sxx;
  int64_t gyy = syy;
  int64_t gxy = sxy;
  OrientationEstimate out;
  const int32_t e = angleDeg(gxx - gyy, 2 * gxy);
  // Halving the doubled angle gives the gradient direction, and the 90-degree turn gives the ridge
  // direction across it. For example, e = 0 gives 90 and e = 270 gives 45.
  out.angle = e < 180 ? e / 2 + 90 : e / 2 - 90;

  int64_t m = gxx > gyy ? gxx : gyy;
  const int64_t absXy = gxy < 0 ? -gxy : gxy;
  if (absXy > m) m = absXy;
  // For example, m = 300000 gives d = 3 and m = 100000. This keeps 131071 x 16384 = 2147467264
  // below 2^31.
  if (m > kMomentLimit) {
    const int64_t d = m / kMomentLimit + 1;
    gxx /= d;
    gyy /= d;
    gxy /= d;
    m /= d;
  }
  // After this, the largest moment is 16384 and gxx and gyy are non-negative. The radicand is
  // therefore at most 5 x 16384^2 and fits the unsigned 32-bit cast.
  if (m > 0) {
    gxx = gxx * kMomentScale / m;
    gyy = gyy * kMomentScale / m;
    gxy = gxy * kMomentScale / m;
  }
  const int64_t sum = gxx + gyy;
  if (sum != 0) {
    const int64_t diff = gxx - gyy;
    const auto radicand = static_cast<uint32_t>(diff * diff + 4 * gxy * gxy);
    // The result is 255 for one pure direction (gyy = gxy = 0 gives sqrt(gxx^2)/gxx = 1) and 0 for
    // isotropic gradients (gxx = gyy, gxy = 0). A zero sum, a flat region, keeps coherence 0.
    out.coherence = static_cast<int32_t>(static_cast<int64_t>(isqrtRound(radicand)) * 255 / sum);
  }
  return out;
}

int32_t blockQuality(int32_t variance, int32_t coherence) {
  // A learned unit: weights 6955 (coherence) and 49754 (variance) on inputs
  // normalised by 254 and 13098, bias -2692, then the shared activation.
  const int64_t x = (6955 * ((static_cast<int64_t>(coherence) * 2048) / 254) +
                     49754 * ((static_cast<int64_t>(variance) * 2048) / 13098)) /
                        2048 -
                    2692;
  const int64_t z = squash(x);
  return static_cast<int32_t>(((z * 2519) / 2048 - 431) / 8);
}

void buildOrientationAndQuality(const uint8_t* input, const uint8_t* filtered, int32_t rows, int32_t cols,
                                uint8_t* omap, uint8_t* qmap, int32_t blockRows, int32_t blockCols) {
  BlockGrid g = BlockGrid::forImage(rows, cols);
  g.blockRows = blockRows;
  g.blockCols = blockCols;
  // The grid's centre counts and the caller's map size are both limits, so a smaller map is never
  // overrun.
  for (int32_t i = 0; i < g.centreRows && i < blockRows; ++i) {
    for (int32_t j = 0; j < g.centreCols && j < blockCols; ++j) {
      const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(i) * blockCols + j;
      // Zero marks a block to skip; it stays zero.
      if (omap[at] == 0) continue;
      const int32_t r = BlockGrid::centreOf(i);
      const int32_t c = BlockGrid::centreOf(j);
      const OrientationEstimate est = estimateOrientation(filtered, rows, cols, r, c);
      const int32_t mean = blockMean(input, r, c, rows, cols);
      const int32_t variance = blockVariance(input, r, c, rows, cols, mean);
      // Angle 0 is stored as 180, the same direction, so that a computed block never reads as
      // skipped.
      omap[at] = static_cast<uint8_t>(est.angle == 0 ? 180 : est.angle);
      qmap[at] = static_cast<uint8_t>(clampByte(blockQuality(variance, est.coherence)));
    }
  }
  // Blocks beyond the centre rows and columns were not computed above; they are filled before
  // smoothing so the mean sees them.
  propagateToEdgeBlocks(omap, g);
  propagateToEdgeBlocks(qmap, g);

  // 3 x 3 mean of the quality, every result from the unsmoothed values.
  std::vector<uint8_t> original;
  try {
    original.assign(qmap, qmap + static_cast<std::ptrdiff_t>(blockRows) * blockCols);
  } catch (const std::bad_alloc&) {
    base::raiseError(base::kOutOfMemory);
    return;
  }
  for (int32_t i = 0; i < blockRows; ++i) {
    for (int32_t j = 0; j < blockCols; ++j) {
      int32_t sum = 0;
      int32_t n = 0;
      for (int32_t di = -1; di <= 1; ++di) {
        for (int32_t dj = -1; dj <= 1; ++dj) {
          const int32_t y = i + di;
          const int32_t x = j + dj;
          // Neighbours off the map are dropped: a corner averages 4 blocks, an edge 6, and n is
          // never 0.
          if (y < 0 || x < 0 || y >= blockRows || x >= blockCols) continue;
          sum +=
              original[static_cast<std::size_t>(y) * static_cast<std::size_t>(blockCols) + static_cast<std::size_t>(x)];
          ++n;
        }
      }
      qmap[static_cast<std::ptrdiff_t>(i) * blockCols + j] = static_cast<uint8_t>(sum / n);
    }
  }
}

void centroidCrop(uint8_t* map, int32_t blockRows, int32_t blockCols) {
  int64_t count = 0;
  int64_t sumRow = 0;
  int64_t sumCol = 0;
  for (int32_t i = 0; i < blockRows; ++i) {
    for (int32_t j = 0; j < blockCols; ++j) {
      if (map[static_cast<std::ptrdiff_t>(i) * blockCols + j] == 0) continue;
      ++count;
      sumRow += i;
      sumCol += j;
    }
  }
  // Maps of 196 or fewer non-zero blocks are left unchanged.
  if (count <= kCropBlocks) return;
  const auto mr = static_cast<int32_t>(sumRow / count);
  const auto mc = static_cast<int32_t>(sumCol / count);
  // The window keeps rows mr - 6 through mr + 7: for mr = 20 that is rows 14..27, 14 in all. Near
  // a border it is clipped; mr = 3 keeps rows 0..10.
  const int32_t top = mr - 6 > 0 ? mr - 6 : 0;
  const int32_t bottom = mr + 7 < blockRows ? mr + 7 : blockRows;
  const int32_t left = mc - 6 > 0 ? mc - 6 : 0;
  const int32_t right = mc + 7 < blockCols ? mc + 7 : blockCols;
  for (int32_t i = 0; i < blockRows; ++i) {
    for (int32_t j = 0; j < blockCols; ++j) {
      if (i < top || i > bottom || j < left || j > right) map[static_cast<std::ptrdiff_t>(i) * blockCols + j] = 0;
    }
  }
}

}  // namespace ridgekit::scoring
