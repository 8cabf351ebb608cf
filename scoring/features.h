// The image feature vector: 254 texture features of one image, read from
// the input's grey values through the class codes of the work image.
#pragma once

#include <cstdint>

#include "model/feature_table.h"

namespace ridgekit::scoring {

// Where each family starts in the vector.
inline constexpr int kGreyHistogramAt = 0;   // 64 bins of grey / 4
inline constexpr int kDarkProfileAt = 64;    // 14 entries
inline constexpr int kBrightProfileAt = 78;  // 14 entries
inline constexpr int kSpotAt = 92;           // 20 entries
inline constexpr int kLbp1At = 112;          // 36 entries
inline constexpr int kLbp2At = 148;          // 36 entries
inline constexpr int kPhaseAt = 184;         // 70 entries

// Fills values[0..253] (all 0 first). The work image's scratch bit 4 is
// used and cleared again. Refuses missing values, input or work image, or a
// side below 1 (code 25) and a side above the image limit (code 26); may
// raise code 3; stops at the first error.
void computeFeatures(const uint8_t* pixels, uint8_t* work, int32_t* values, int32_t rows, int32_t cols);

// The grey histogram of the pixels whose work code is non-zero (64 entries).
void greyHistogram(const uint8_t* input, const uint8_t* work, int32_t rows, int32_t cols, int32_t* out);

}  // namespace ridgekit::scoring
