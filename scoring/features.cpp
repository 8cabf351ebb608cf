/*
 * Builds the feature vector of one image. computeFeatures zeroes all entries, checks its
 * arguments, then has each family's routine write its block at its offset from features.h, in
 * vector order. Only the two profile statistics are followed by an error check, so an error there
 * leaves the later families at zero.
 */
#include "scoring/features.h"

#include <cstddef>

#include "base/error_registry.h"
#include "base/image_limits.h"
#include "scoring/feature_stats.h"
#include "scoring/profile_features.h"
#include "scoring/skeleton.h"
#include "scoring/spot_features.h"
#include "scoring/texture_features.h"

namespace ridgekit::scoring {

void greyHistogram(const uint8_t* input, const uint8_t* work, int32_t rows, int32_t cols, int32_t* out) {
  int64_t counts[64] = {};
  int64_t n = 0;
  const std::size_t total = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
  const auto count = [&](std::size_t i) {
    if (work[i] == 0) return;
    // Grey divided by 4 gives 64 bins; grey 200 falls in bin 50.
    ++counts[input[i] / 4];
    ++n;
  };
  // Runs of 16 pixels with no work pixel (the background) are passed over
  // in one vectorised test.
  std::size_t i = 0;
  for (; i + 16 <= total; i += 16) {
    uint8_t any = 0;
    for (std::size_t k = 0; k < 16; ++k) any |= work[i + k];
    if (any == 0) continue;
    for (std::size_t k = 0; k < 16; ++k) count(i + k);
  }
  for (; i < total; ++i) count(i);
  // With no work pixel the bins stay as the caller left them, which is zero when called from
  // computeFeatures.
  if (n == 0) return;
  // 64-bit products: count x 53687 passes 32 bits from 40003 pixels on.
  for (int k = 0; k < 64; ++k) out[k] = toFeature(divRound(counts[k] * kFrequencyScale, n));
}

void computeFeatures(const uint8_t* pixels, uint8_t* work, int32_t* values, int32_t rows, int32_t cols) {
  if (values == nullptr) {
    base::raiseError(base::kBadArgument, "values (no feature vector given)");
    return;
  }
  // Zeroed before the checks, so every refusal below returns an all-zero vector.
  for (int i = 0; i < model::kFeatureCount; ++i) values[i] = 0;
  // Codes 25 and 26, as for the enhancement.
  if (!base::checkImageArguments(pixels, rows, cols)) return;
  if (work == nullptr) {
    base::raiseError(base::kBadArgument, "work (no work image given)");
    return;
  }
  greyHistogram(pixels, work, rows, cols, values + kGreyHistogramAt);
  profileStatistics(pixels, work, rows, cols, kDarkSkeleton, values + kDarkProfileAt);
  // Checked here because profileStatistics can raise an error; the later families are then not
  // computed.
  if (base::currentError() != 0) return;
  profileStatistics(pixels, work, rows, cols, kBrightSkeleton, values + kBrightProfileAt);
  if (base::currentError() != 0) return;
  spotStatistics(pixels, work, rows, cols, values + kSpotAt);
  lbpHistogram(pixels, work, rows, cols, 1, values + kLbp1At);
  lbpHistogram(pixels, work, rows, cols, 2, values + kLbp2At);
  phaseHistogram(pixels, work, rows, cols, values + kPhaseAt);
}

}  // namespace ridgekit::scoring
