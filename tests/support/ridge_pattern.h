// A deterministic ridge-like grey test image: elliptic rings around a centre
// slightly above the middle, fading towards the border, like a fingertip
// print. Exact arithmetic only, so every machine makes the same bytes.
// docs/sample.bmp was made from ridgePattern(400, 300).
#pragma once

#include <cmath>
#include <cstdint>

#include "imagefile/grey_image.h"

namespace ridgekit::testsupport {

inline imagefile::GreyImage ridgePattern(int32_t rows, int32_t cols) {
  imagefile::GreyImage image(rows, cols, 255);
  const int64_t cy = rows * 2 / 5;
  const int64_t cx = cols / 2;
  // Ridge period in tenths of a pixel along the radius (about 9 pixels, the
  // usual spacing at 500 dots per inch).
  constexpr int64_t kPeriod = 90;
  const int64_t ry = rows / 2 - 8;  // half axes of the finger's outline
  const int64_t rx = cols / 2 - 12;
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < cols; ++c) {
      // Outside the finger's outline, an ellipse filling the image: paper white.
      const int64_t ey = r - rows / 2;
      const int64_t ex = c - cols / 2;
      if (ex * ex * ry * ry + ey * ey * rx * rx > rx * rx * ry * ry) continue;
      const int64_t dy = r - cy;
      const int64_t dx = c - cx;
      // Radius in tenths of a pixel, rings slightly stretched vertically.
      const int64_t d2 = (dx * dx * 100) + (dy * dy * 64);
      // IEEE square root is correctly rounded, so this is the same everywhere.
      auto root = static_cast<int64_t>(std::sqrt(static_cast<double>(d2)));
      while (root * root > d2) --root;
      while ((root + 1) * (root + 1) <= d2) ++root;
      const int64_t phase = root % kPeriod;  // 0 .. kPeriod-1
      // Triangle wave between dark ridges (40) and light valleys (215).
      const int64_t tri = phase < kPeriod / 2 ? phase : kPeriod - phase;
      image.at(r, c) = static_cast<uint8_t>(40 + tri * 175 / (kPeriod / 2));
    }
  }
  return image;
}

}  // namespace ridgekit::testsupport
