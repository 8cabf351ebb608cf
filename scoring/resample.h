// Resampling grey images between resolutions, so that images of any reader
// reach the features at the ridge scale they were designed for: 500 dots per
// inch, or the image's own resolution when that is close to it.
//
// Reduction averages areas (each output pixel is the mean of the input area
// it covers, partial pixels weighted by their covered share); enlargement
// interpolates with a cubic (Catmull-Rom) kernel. Both run separably, rows
// first, in integer arithmetic with a fixed order of operations, so every
// build gives the same bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace ridgekit::scoring {

// The resolution the features and the bundled models work at.
inline constexpr int32_t kStandardDpi = 500;
// Resolutions a caller may state: far below and above any fingerprint reader.
inline constexpr int32_t kMinDpi = 100;
inline constexpr int32_t kMaxDpi = 2000;
// Images read within 15 % of 500 dpi reach the features as read. Every
// resampling filter smooths the pixel-scale texture the features measure,
// and on real prints read at 569 dpi that texture told skin from replicas
// better than a common ridge scale did (grouped cross-validated ACE of the
// real-finger model: about 7.5 % taken as read, 8.6 % resampled).
inline constexpr int32_t kAsReadMinDpi = 425;
inline constexpr int32_t kAsReadMaxDpi = 575;

// The resolution at which an image read at `dpi` reaches the features: `dpi`
// itself within kAsReadMinDpi..kAsReadMaxDpi, else kStandardDpi.
constexpr int32_t featureDpi(int32_t dpi) { return dpi >= kAsReadMinDpi && dpi <= kAsReadMaxDpi ? dpi : kStandardDpi; }

// The side an image of `side` pixels at `fromDpi` has at `toDpi`: rounded to
// the nearest pixel, at least 1.
int32_t resampledSide(int32_t side, int32_t fromDpi, int32_t toDpi);

// Resamples rows x cols pixels from `fromDpi` to `toDpi` (each 1..100000) into
// `out` (resampledSide of each side). Equal resolutions copy the pixels.
void resampleImage(const uint8_t* pixels, int32_t rows, int32_t cols, int32_t fromDpi, int32_t toDpi,
                   std::vector<uint8_t>& out, int32_t& outRows, int32_t& outCols);

}  // namespace ridgekit::scoring
