/*
 * Measures how closely an image's ridge flow matches the orientation map its ground truth records,
 * comparing one block at a time.
 */
#include "sim/truth_check.h"

#include <cmath>
#include <vector>

#include "sim/sim_math.h"

namespace ridgekit::sim {

double meanOrientationError(const imagefile::GreyImage& image, const GroundTruth& truth, int* blocks) {
  const int32_t rows = image.rows;
  const int32_t cols = image.cols;
  const auto index = [cols](int32_t r, int32_t c) {
    return static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(c);
  };
  std::vector<double> gx(image.pixels.size(), 0.0);
  std::vector<double> gy(image.pixels.size(), 0.0);
  // Central differences leave the one-pixel border at zero gradient.
  for (int32_t r = 1; r + 1 < rows; ++r) {
    for (int32_t c = 1; c + 1 < cols; ++c) {
      gx[index(r, c)] = static_cast<double>(image.at(r, c + 1)) - image.at(r, c - 1);
      gy[index(r, c)] = static_cast<double>(image.at(r + 1, c)) - image.at(r - 1, c);
    }
  }
  double sum = 0.0;
  *blocks = 0;
  for (int32_t i = 0; i < truth.blockRows; ++i) {
    for (int32_t j = 0; j < truth.blockCols; ++j) {
      const uint8_t expected =
          truth.orientation[static_cast<std::size_t>(i) * static_cast<std::size_t>(truth.blockCols) +
                            static_cast<std::size_t>(j)];
      // Blocks whose truth orientation is 0 are not compared.
      if (expected == 0) continue;
      // Block centres sit 15 pixels apart, starting at 7; a centre past the image moves to its
      // last row or column.
      const int32_t cr = 7 + 15 * i < rows ? 7 + 15 * i : rows - 1;
      const int32_t cc = 7 + 15 * j < cols ? 7 + 15 * j : cols - 1;
      double xx = 0.0;
      double yy = 0.0;
      double xy = 0.0;
      // The 23 x 23 window is clipped to the image.
      for (int32_t r = cr - 11; r <= cr + 11; ++r) {
        for (int32_t c = cc - 11; c <= cc + 11; ++c) {
          if (r < 0 || c < 0 || r >= rows || c >= cols) continue;
          const std::size_t k = index(r, c);
          xx += gx[k] * gx[k];
          yy += gy[k] * gy[k];
          xy += gx[k] * gy[k];
        }
      }
      // The gradient runs across the ridges: the ridge angle is a quarter turn on.
      const double ridge = 0.5 * simAtan2(2.0 * xy, xx - yy) * 180.0 / kPi + 90.0;
      // Angles wrap at 180, so the difference is folded into 0..90: a ridge of 175 against 5 gives
      // 170, then 10.
      double diff = std::fmod(std::fabs(ridge - expected), 180.0);
      if (diff > 90.0) diff = 180.0 - diff;
      sum += diff;
      ++*blocks;
    }
  }
  // blocks must point to an int; it is written even when no block is compared.
  return *blocks > 0 ? sum / *blocks : 90.0;
}

}  // namespace ridgekit::sim
