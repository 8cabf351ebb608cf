// Scoring images of any reader: an image at its own resolution is brought to
// the resolution the features work at (featureDpi: as read near 500 dpi,
// else resampled to 500) and fitted to the sizes the loaded model accepts
// (cropped over the finger, or padded with its background) before it is
// scored like any other.
#pragma once

#include <cstdint>
#include <vector>

#include "model/size_limits.h"

namespace ridgekit::scoring {

// Checks rows, columns and dpi (100..2000) and resamples rows x cols pixels
// to featureDpi(dpi) (a copy when that is `dpi`). Raises code 25 (pixels
// none, a side below 1, dpi outside its range) or 26 (a side above the image
// limit) and returns false.
bool resampleForFeatures(const uint8_t* pixels, int32_t rows, int32_t cols, int32_t dpi, std::vector<uint8_t>& out,
                         int32_t& outRows, int32_t& outCols);

// Resamples for the features, then fits to `limits`. An image that, so
// resampled, covers less than half of the smallest accepted side is refused
// (code 25 naming the side): padding would turn it into mostly bare
// background.
bool prepareForModel(const uint8_t* pixels, int32_t rows, int32_t cols, int32_t dpi, const model::SizeLimits& limits,
                     std::vector<uint8_t>& out, int32_t& outRows, int32_t& outCols);

// The checks prepareForModel makes of the sizes alone (sides, dpi, and
// enough rows and columns, once resampled, for `limits`), raising the same
// codes, so that a caller can refuse an image from its file's header before
// decoding it.
bool checkSizeForModel(int32_t rows, int32_t cols, int32_t dpi, const model::SizeLimits& limits);

// checkSizeForModel against the loaded model's limits (code 24 without a
// scoring context, 29 without limits).
bool checkSizeForLoadedModel(int32_t rows, int32_t cols, int32_t dpi);

// Scores rows x cols pixels read at `dpi` with the selected model of the
// scoring context: 0..1000, or -1 with the error pending (at once while an
// error is already pending). At 425..575 dpi and within the model's limits
// the result equals scoreImage's.
int32_t scoreImageAtResolution(const uint8_t* pixels, int32_t rows, int32_t cols, int32_t dpi, int32_t selector);

// Names passed with code 25. A side too short for the model is named
// "rows (too few for the model's size limits: SIDE at DPI dpi, at least N
// needed)", and likewise "columns (...)".
inline constexpr char kDpiArgument[] = "dpi (outside 100 to 2000)";

}  // namespace ridgekit::scoring
