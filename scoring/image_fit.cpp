#include "scoring/image_fit.h"

#include <algorithm>
#include <cstdlib>

namespace ridgekit::scoring {
namespace {

// Blocks of the background estimate: about one and a half ridge periods at
// 500 dpi, so a block on the finger always holds ridge contrast.
constexpr int32_t kBackgroundBlock = 16;

int32_t clampSide(int32_t side, uint32_t lo, uint32_t hi) {
  const auto u = static_cast<uint32_t>(side);
  const uint32_t fitted = u < lo ? lo : (u > hi ? hi : u);
  return fitted > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(fitted);
}

}  // namespace

uint8_t backgroundLevel(const uint8_t* pixels, int32_t rows, int32_t cols) {
  struct Block {
    int64_t spread;  // sum of squared deviations from the block mean, times the count
    int32_t mean;
  };
  std::vector<Block> blocks;
  constexpr int64_t n = kBackgroundBlock * kBackgroundBlock;
  for (int32_t by = 0; by + kBackgroundBlock <= rows; by += kBackgroundBlock) {
    for (int32_t bx = 0; bx + kBackgroundBlock <= cols; bx += kBackgroundBlock) {
      int64_t sum = 0, squares = 0;
      for (int32_t y = by; y < by + kBackgroundBlock; ++y) {
        const uint8_t* line = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(cols);
        for (int32_t x = bx; x < bx + kBackgroundBlock; ++x) {
          sum += line[x];
          squares += static_cast<int64_t>(line[x]) * line[x];
        }
      }
      blocks.push_back({n * squares - sum * sum, static_cast<int32_t>((sum + n / 2) / n)});
    }
  }
  if (blocks.empty()) {
    int64_t sum = 0;
    const auto count = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
    for (std::size_t i = 0; i < count; ++i) sum += pixels[i];
    return static_cast<uint8_t>((sum + static_cast<int64_t>(count) / 2) / static_cast<int64_t>(count));
  }
  // A stable order (spread, then mean) keeps the choice the same everywhere.
  std::sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) {
    return a.spread != b.spread ? a.spread < b.spread : a.mean < b.mean;
  });
  const std::size_t flat = (blocks.size() + 3) / 4;
  std::vector<int32_t> means;
  for (std::size_t i = 0; i < flat; ++i) means.push_back(blocks[i].mean);
  std::sort(means.begin(), means.end());
  return static_cast<uint8_t>(means[(means.size() - 1) / 2]);
}

int32_t heaviestWindow(const std::vector<int64_t>& weights, int32_t length) {
  const auto size = static_cast<int32_t>(weights.size());
  if (length >= size) return 0;
  int64_t sum = 0;
  for (int32_t i = 0; i < length; ++i) sum += weights[static_cast<std::size_t>(i)];
  const int32_t last = size - length;
  // Distances to the centre are compared doubled, so half positions stay exact.
  const auto offCentre = [&](int32_t start) { return std::abs(2 * start - last); };
  int32_t best = 0;
  int64_t bestSum = sum;
  for (int32_t start = 1; start <= last; ++start) {
    sum += weights[static_cast<std::size_t>(start + length - 1)] - weights[static_cast<std::size_t>(start - 1)];
    if (sum > bestSum || (sum == bestSum && offCentre(start) < offCentre(best))) {
      best = start;
      bestSum = sum;
    }
  }
  return best;
}

void fitImageToLimits(const uint8_t* pixels, int32_t rows, int32_t cols, const model::SizeLimits& limits,
                      std::vector<uint8_t>& out, int32_t& outRows, int32_t& outCols) {
  outRows = clampSide(rows, limits.minRows, limits.maxRows);
  outCols = clampSide(cols, limits.minCols, limits.maxCols);
  const auto at = [&](int32_t y, int32_t x) {
    return static_cast<int32_t>(
        pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(x)]);
  };

  // Crop: the window over the rows (columns) with the most contrast between
  // neighbouring pixels, which ridges give and a bare glass does not.
  int32_t top = 0, left = 0;
  if (outRows < rows || outCols < cols) {
    std::vector<int64_t> rowWeight(static_cast<std::size_t>(rows), 0);
    std::vector<int64_t> colWeight(static_cast<std::size_t>(cols), 0);
    for (int32_t y = 0; y < rows; ++y) {
      for (int32_t x = 0; x < cols; ++x) {
        int32_t contrast = 0;
        if (x + 1 < cols) contrast += std::abs(at(y, x + 1) - at(y, x));
        if (y + 1 < rows) contrast += std::abs(at(y + 1, x) - at(y, x));
        rowWeight[static_cast<std::size_t>(y)] += contrast;
        colWeight[static_cast<std::size_t>(x)] += contrast;
      }
    }
    if (outRows < rows) top = heaviestWindow(rowWeight, outRows);
    if (outCols < cols) left = heaviestWindow(colWeight, outCols);
  }
  const int32_t keptRows = std::min(rows, outRows);
  const int32_t keptCols = std::min(cols, outCols);
  // Pad: the image in the middle, the margins at the background level.
  const int32_t padTop = (outRows - keptRows) / 2;
  const int32_t padLeft = (outCols - keptCols) / 2;
  const uint8_t fill = (keptRows < outRows || keptCols < outCols) ? backgroundLevel(pixels, rows, cols) : 0;
  out.assign(static_cast<std::size_t>(outRows) * static_cast<std::size_t>(outCols), fill);
  for (int32_t y = 0; y < keptRows; ++y) {
    const uint8_t* source =
        pixels + static_cast<std::size_t>(top + y) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(left);
    const std::size_t start =
        static_cast<std::size_t>(padTop + y) * static_cast<std::size_t>(outCols) + static_cast<std::size_t>(padLeft);
    std::copy(source, source + keptCols, out.begin() + static_cast<std::ptrdiff_t>(start));
  }
}

}  // namespace ridgekit::scoring
