#include "scoring/resolution_scoring.h"

#include <new>
#include <string>

#include "base/error_registry.h"
#include "base/image_limits.h"
#include "ridgekit/scoring.h"
#include "scoring/image_fit.h"
#include "scoring/resample.h"
#include "scoring/scoring_context.h"

namespace ridgekit::scoring {
namespace {

// Whether a side of `side` pixels read at `dpi` can be fitted to a minimum of
// `minimum`: once resampled for the features, padding at most doubles it.
bool sideFits(int32_t side, int32_t dpi, uint32_t minimum) {
  return 2 * static_cast<uint64_t>(resampledSide(side, dpi, featureDpi(dpi))) >= minimum;
}

// The fewest pixels a side read at `dpi` needs to fit a minimum of `minimum`
// (sideFits holds from some side on, so a bisection finds it).
int32_t fewestFitting(int32_t dpi, uint32_t minimum) {
  int32_t low = 1;
  int32_t high = base::kMaxImageSide;
  while (low < high) {
    const int32_t mid = low + (high - low) / 2;
    if (sideFits(mid, dpi, minimum)) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  return low;
}

// Code 25 for a side too short for the model, with the side, the resolution
// and the fewest pixels that would do, so that the message says what to change.
void raiseTooFew(const char* name, int32_t side, int32_t dpi, uint32_t minimum) {
  const std::string text = std::string(name) + " (too few for the model's size limits: " + std::to_string(side) +
                           " at " + std::to_string(dpi) + " dpi, at least " +
                           std::to_string(fewestFitting(dpi, minimum)) + " needed)";
  base::raiseError(base::kBadArgument, text);
}

// The checks every image at a stated resolution passes first: both sides at
// least 1 and within the image limit, and a resolution a reader can have.
bool checkSidesAndDpi(int32_t rows, int32_t cols, int32_t dpi) {
  if (rows < 1) {
    base::raiseError(base::kBadArgument, "rows (below 1)");
    return false;
  }
  if (cols < 1) {
    base::raiseError(base::kBadArgument, "columns (below 1)");
    return false;
  }
  if (!base::checkSidesWithinLimit(rows, cols)) return false;
  if (dpi < kMinDpi || dpi > kMaxDpi) {
    base::raiseError(base::kBadArgument, kDpiArgument);
    return false;
  }
  return true;
}

}  // namespace

bool resampleForFeatures(const uint8_t* pixels, int32_t rows, int32_t cols, int32_t dpi, std::vector<uint8_t>& out,
                         int32_t& outRows, int32_t& outCols) {
  if (pixels == nullptr) {
    base::raiseError(base::kBadArgument, kPixelsArgument);
    return false;
  }
  if (!checkSidesAndDpi(rows, cols, dpi)) return false;
  try {
    resampleImage(pixels, rows, cols, dpi, featureDpi(dpi), out, outRows, outCols);
  } catch (const std::bad_alloc&) {
    base::raiseError(base::kOutOfMemory);
    return false;
  }
  return true;
}

bool checkSizeForModel(int32_t rows, int32_t cols, int32_t dpi, const model::SizeLimits& limits) {
  if (!checkSidesAndDpi(rows, cols, dpi)) return false;
  if (limits.minRows > limits.maxRows || limits.minCols > limits.maxCols) {
    base::raiseError(base::kNoModel, "model file with size limits");
    return false;
  }
  if (!sideFits(rows, dpi, limits.minRows)) {
    raiseTooFew("rows", rows, dpi, limits.minRows);
    return false;
  }
  if (!sideFits(cols, dpi, limits.minCols)) {
    raiseTooFew("columns", cols, dpi, limits.minCols);
    return false;
  }
  return true;
}

bool checkSizeForLoadedModel(int32_t rows, int32_t cols, int32_t dpi) {
  if (base::currentError() != 0) return false;
  const ScoringContext* context = scoringContext();
  if (context == nullptr) {
    base::raiseError(base::kNoScoringContext);
    return false;
  }
  if (!context->limits) {
    base::raiseError(base::kNoModel, "model file with size limits");
    return false;
  }
  return checkSizeForModel(rows, cols, dpi, *context->limits);
}

bool prepareForModel(const uint8_t* pixels, int32_t rows, int32_t cols, int32_t dpi, const model::SizeLimits& limits,
                     std::vector<uint8_t>& out, int32_t& outRows, int32_t& outCols) {
  if (pixels == nullptr) {
    base::raiseError(base::kBadArgument, kPixelsArgument);
    return false;
  }
  if (!checkSizeForModel(rows, cols, dpi, limits)) return false;
  std::vector<uint8_t> standard;
  int32_t standardRows = 0, standardCols = 0;
  if (!resampleForFeatures(pixels, rows, cols, dpi, standard, standardRows, standardCols)) return false;
  try {
    fitImageToLimits(standard.data(), standardRows, standardCols, limits, out, outRows, outCols);
  } catch (const std::bad_alloc&) {
    base::raiseError(base::kOutOfMemory);
    return false;
  }
  return true;
}

int32_t scoreImageAtResolution(const uint8_t* pixels, int32_t rows, int32_t cols, int32_t dpi, int32_t selector) {
  if (base::currentError() != 0) return -1;
  const ScoringContext* context = scoringContext();
  if (context == nullptr) {
    base::raiseError(base::kNoScoringContext);
    return -1;
  }
  if (!context->limits) {
    base::raiseError(base::kNoModel, "model file with size limits");
    return -1;
  }
  std::vector<uint8_t> fitted;
  int32_t fittedRows = 0, fittedCols = 0;
  if (!prepareForModel(pixels, rows, cols, dpi, *context->limits, fitted, fittedRows, fittedCols)) return -1;
  return computeScore(fitted.data(), fittedRows, fittedCols, selector);
}

}  // namespace ridgekit::scoring

namespace scoring = ridgekit::scoring;

extern "C" {

RIDGEKIT_API int32_t RIDGEKIT_CALL scoreImageAtResolution(const uint8_t* pixels, int32_t rows, int32_t columns,
                                                          int32_t dpi, int32_t selector) {
  return scoring::scoreImageAtResolution(pixels, rows, columns, dpi, selector);
}

}  // extern "C"
