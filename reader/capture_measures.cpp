/*
 * Computes the capture loop's two frame measures straight from an 8-bit image of the given width.
 * Sharpness counts pixel pairs that differ by more than kEdgeStep on a sparse grid, and MeanGrey
 * averages an inclusive rectangle.
 */
#include "reader/capture_measures.h"

#include <algorithm>
#include <cstdlib>

namespace ridgekit::reader {

namespace {
// A step larger than this between two pixels counts as an edge.
constexpr int32_t kEdgeStep = 9;
// These constants map the pair count onto a score. 2000 pairs or fewer give 0, and 2000 + 3000 =
// 5000 or more give 100.
constexpr int32_t kZeroCount = 2000;
constexpr int32_t kSpanCount = 3000;
}  // namespace

int32_t Sharpness(int32_t width, int32_t height, const uint8_t* image) {
  if (image == nullptr || width <= 0 || height <= 0) return 0;
  const auto at = [&](int32_t x, int32_t y) {
    return static_cast<int32_t>(
        image[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]);
  };
  int32_t count = 0;
  // Vertical pairs on about 28 columns; a step of at least 1 keeps narrow images finite.
  const int32_t columnStep = std::max(1, width / 28);
  for (int32_t x = 0; x < width; x += columnStep) {
    for (int32_t y = 0; y + 2 < height; y += 2) {
      if (std::abs(at(x, y) - at(x, y + 2)) > kEdgeStep) ++count;
    }
  }
  // Horizontal pairs two columns apart, on every second column of every eighth row.
  for (int32_t x = 2; x < width; x += 2) {
    for (int32_t y = 0; y < height; y += 8) {
      if (std::abs(at(x, y) - at(x - 2, y)) > kEdgeStep) ++count;
    }
  }
  // Integer division truncates. A count of 3500 gives 1500 * 100 / 3000 = 50, and a count below
  // 2000 goes negative and is clamped to 0.
  const int32_t score = (count - kZeroCount) * 100 / kSpanCount;
  return std::clamp(score, 0, 100);
}

int32_t MeanGrey(int32_t width, const uint8_t* image, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // An inverted rectangle returns 0, which also keeps n from being zero. The bounds are not
  // checked against the image, so the caller must keep the rectangle inside it.
  if (image == nullptr || right < left || bottom < top) return 0;
  double sum = 0.0;
  for (int32_t y = top; y <= bottom; ++y) {
    const uint8_t* row = image + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    for (int32_t x = left; x <= right; ++x) sum += row[x];
  }
  // Both corners are inclusive. The loop's rectangle 100..249 by 75..274 covers 150 * 200 = 30000
  // pixels.
  const double n = static_cast<double>(right - left + 1) * static_cast<double>(bottom - top + 1);
  return static_cast<int32_t>(sum / n);
}

}  // namespace ridgekit::reader
