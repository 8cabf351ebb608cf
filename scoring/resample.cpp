#include "scoring/resample.h"

#include <algorithm>
#include <cstring>

#include "scoring/int_math.h"

namespace ridgekit::scoring {
namespace {

// The first pass keeps 8 fraction bits, so the rounding of the second pass
// is the only one that reaches whole grey levels.
constexpr int64_t kFractionScale = 256;
// Cubic weights carry 14 fraction bits: below one grey level of error on
// the sum of four taps, and the products stay far inside 64 bits.
constexpr int64_t kCubicOne = 16384;
// The kernel position is taken to 16 fraction bits before the polynomial.
constexpr int64_t kPositionOne = 65536;

// The input taps of one output pixel: weights of the input pixels from
// `first` on (indices outside the line are clamped to its ends), and the sum
// the weighted values are divided by.
struct Taps {
  int32_t first = 0;
  std::vector<int64_t> weights;
  int64_t divisor = 1;
};

int64_t floorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Positions along one side are measured in units of 1 / (2 x from x to)
// inch: an input pixel is 2 x to units wide, an output pixel 2 x from. The
// two grids share their centre, so any rounding of the output side is shared
// equally by both ends.
std::vector<Taps> tapsFor(int32_t side, int32_t outSide, int64_t from, int64_t to) {
  std::vector<Taps> taps(static_cast<std::size_t>(outSide));
  const int64_t inWidth = 2 * to;
  const int64_t outWidth = 2 * from;
  const int64_t offset = static_cast<int64_t>(side) * to - static_cast<int64_t>(outSide) * from;
  const int64_t end = static_cast<int64_t>(side) * inWidth;
  for (int32_t i = 0; i < outSide; ++i) {
    Taps& t = taps[static_cast<std::size_t>(i)];
    if (to < from) {
      // Reduction: the covered share of every input pixel under the output pixel.
      const int64_t a = std::max<int64_t>(0, offset + i * outWidth);
      const int64_t b = std::min<int64_t>(end, offset + (i + 1) * outWidth);
      const int64_t k0 = a / inWidth;
      const int64_t k1 = (b - 1) / inWidth;
      t.first = static_cast<int32_t>(k0);
      t.divisor = 0;
      for (int64_t k = k0; k <= k1; ++k) {
        const int64_t w = std::min(b, (k + 1) * inWidth) - std::max(a, k * inWidth);
        t.weights.push_back(w);
        t.divisor += w;
      }
    } else {
      // Enlargement: Catmull-Rom weights of the four input pixels around the
      // output pixel's centre, x = k0 + s with 0 <= s < 1.
      const int64_t centre = offset + (2 * i + 1) * from - to;  // minus the first input centre
      const int64_t k0 = floorDiv(centre, inWidth);
      const int64_t s = ((centre - k0 * inWidth) * kPositionOne) / inWidth;
      const int64_t one = kPositionOne;
      const int64_t s2 = s * s;
      const int64_t s3 = s2 * s;
      // Each polynomial is the kernel weight times 2 x one^3.
      const int64_t raw[4] = {-s3 + 2 * s2 * one - s * one * one, 3 * s3 - 5 * s2 * one + 2 * one * one * one,
                              -3 * s3 + 4 * s2 * one + s * one * one, s3 - s2 * one};
      const int64_t scale = 2 * one * one * one / kCubicOne;
      t.first = static_cast<int32_t>(k0 - 1);
      t.weights = {divRound(raw[0], scale), 0, divRound(raw[2], scale), divRound(raw[3], scale)};
      // The weights sum to exactly one, so flat areas keep their level.
      t.weights[1] = kCubicOne - t.weights[0] - t.weights[2] - t.weights[3];
      t.divisor = kCubicOne;
    }
  }
  return taps;
}

int64_t clampedIndex(int64_t k, int32_t side) { return k < 0 ? 0 : (k >= side ? side - 1 : k); }

}  // namespace

int32_t resampledSide(int32_t side, int32_t fromDpi, int32_t toDpi) {
  const int64_t r = (2 * static_cast<int64_t>(side) * toDpi + fromDpi) / (2 * static_cast<int64_t>(fromDpi));
  return r < 1 ? 1 : static_cast<int32_t>(r);
}

void resampleImage(const uint8_t* pixels, int32_t rows, int32_t cols, int32_t fromDpi, int32_t toDpi,
                   std::vector<uint8_t>& out, int32_t& outRows, int32_t& outCols) {
  if (fromDpi == toDpi) {
    outRows = rows;
    outCols = cols;
    out.assign(pixels, pixels + static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
    return;
  }
  outRows = resampledSide(rows, fromDpi, toDpi);
  outCols = resampledSide(cols, fromDpi, toDpi);
  const std::vector<Taps> across = tapsFor(cols, outCols, fromDpi, toDpi);
  const std::vector<Taps> down = tapsFor(rows, outRows, fromDpi, toDpi);

  // Rows first: rows x outCols values with 8 fraction bits.
  const auto wide = static_cast<std::size_t>(outCols);
  std::vector<int32_t> middle(static_cast<std::size_t>(rows) * wide);
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* line = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(cols);
    int32_t* target = middle.data() + static_cast<std::size_t>(y) * wide;
    for (int32_t x = 0; x < outCols; ++x) {
      const Taps& t = across[static_cast<std::size_t>(x)];
      int64_t sum = 0;
      for (std::size_t k = 0; k < t.weights.size(); ++k) {
        sum += t.weights[k] * line[clampedIndex(t.first + static_cast<int64_t>(k), cols)];
      }
      const int64_t v = divRound(sum * kFractionScale, t.divisor);
      target[x] = static_cast<int32_t>(std::clamp<int64_t>(v, 0, 255 * kFractionScale));
    }
  }
  // Then columns, rounding once to whole grey levels.
  out.assign(static_cast<std::size_t>(outRows) * wide, 0);
  for (int32_t y = 0; y < outRows; ++y) {
    const Taps& t = down[static_cast<std::size_t>(y)];
    uint8_t* target = out.data() + static_cast<std::size_t>(y) * wide;
    for (int32_t x = 0; x < outCols; ++x) {
      int64_t sum = 0;
      for (std::size_t k = 0; k < t.weights.size(); ++k) {
        sum += t.weights[k] *
               middle[static_cast<std::size_t>(clampedIndex(t.first + static_cast<int64_t>(k), rows)) * wide +
                      static_cast<std::size_t>(x)];
      }
      target[x] = static_cast<uint8_t>(clampByte(divRound(sum, t.divisor * kFractionScale)));
    }
  }
}

}  // namespace ridgekit::scoring
