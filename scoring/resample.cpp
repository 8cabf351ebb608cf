#include "scoring/resample.h"

#include <algorithm>

#include "scoring/int_math.h"

namespace ridgekit::scoring {
namespace {

// Every output pixel's weights are integers summing to exactly kWeightOne
// (16 fraction bits), so both passes end in a shift rather than a division,
// and a flat area keeps its level exactly.
constexpr int32_t kWeightBits = 16;
constexpr int64_t kWeightOne = int64_t{1} << kWeightBits;
// The first pass keeps 8 fraction bits, so the rounding of the second pass
// is the only one that reaches whole grey levels.
constexpr int32_t kFractionBits = 8;
// The cubic kernel's position is taken to 16 fraction bits before its polynomial.
constexpr int64_t kPositionOne = 65536;

// The taps of all output pixels of one side: output i weighs the input
// pixels first[i], first[i] + 1, ... (indices outside the line are clamped
// to its ends) with weights[offset[i] ..] (count[i] of them).
struct Taps {
  std::vector<int32_t> first, count, offset;
  std::vector<int32_t> weights;
};

int64_t floorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Scales raw weights (their sum positive) to integers summing to kWeightOne:
// each rounded, the rounding remainder given to the largest.
void addNormalised(const std::vector<int64_t>& raw, Taps& taps) {
  int64_t total = 0;
  for (int64_t w : raw) total += w;
  std::size_t largest = 0;
  int64_t sum = 0;
  const auto start = taps.weights.size();
  for (std::size_t k = 0; k < raw.size(); ++k) {
    const auto w = static_cast<int32_t>(divRound(raw[k] * kWeightOne, total));
    taps.weights.push_back(w);
    sum += w;
    if (raw[k] > raw[largest]) largest = k;
  }
  taps.weights[start + largest] += static_cast<int32_t>(kWeightOne - sum);
}

// Positions along one side are measured in units of 1 / (2 x from x to)
// inch: an input pixel is 2 x to units wide, an output pixel 2 x from. The
// two grids share their centre, so any rounding of the output side is shared
// equally by both ends.
Taps tapsFor(int32_t side, int32_t outSide, int64_t from, int64_t to) {
  Taps taps;
  const int64_t inWidth = 2 * to;
  const int64_t outWidth = 2 * from;
  const int64_t offset = static_cast<int64_t>(side) * to - static_cast<int64_t>(outSide) * from;
  const int64_t end = static_cast<int64_t>(side) * inWidth;
  std::vector<int64_t> raw;
  for (int32_t i = 0; i < outSide; ++i) {
    raw.clear();
    int64_t first = 0;
    if (to < from) {
      // Reduction: the covered share of every input pixel under the output pixel.
      const int64_t a = std::max<int64_t>(0, offset + i * outWidth);
      const int64_t b = std::min<int64_t>(end, offset + (i + 1) * outWidth);
      first = a / inWidth;
      const int64_t last = (b - 1) / inWidth;
      for (int64_t k = first; k <= last; ++k) raw.push_back(std::min(b, (k + 1) * inWidth) - std::max(a, k * inWidth));
    } else {
      // Enlargement: Catmull-Rom weights of the four input pixels around the
      // output pixel's centre, x = k0 + s with 0 <= s < 1.
      const int64_t centre = offset + (2 * i + 1) * from - to;  // minus the first input centre
      const int64_t k0 = floorDiv(centre, inWidth);
      const int64_t s = ((centre - k0 * inWidth) * kPositionOne) / inWidth;
      const int64_t one = kPositionOne;
      const int64_t s2 = s * s;
      const int64_t s3 = s2 * s;
      // Each polynomial is the kernel weight times 2 x one^3; they sum to 4 x one^3.
      raw = {-s3 + 2 * s2 * one - s * one * one, 3 * s3 - 5 * s2 * one + 2 * one * one * one,
             -3 * s3 + 4 * s2 * one + s * one * one, s3 - s2 * one};
      for (int64_t& w : raw) w = divRound(w, one * one);  // to 2 x one units: products stay within 64 bits
      first = k0 - 1;
    }
    taps.first.push_back(static_cast<int32_t>(first));
    taps.count.push_back(static_cast<int32_t>(raw.size()));
    taps.offset.push_back(static_cast<int32_t>(taps.weights.size()));
    addNormalised(raw, taps);
  }
  return taps;
}

const int32_t* taps(const Taps& t, std::size_t i) { return t.weights.data() + t.offset[i]; }

// Rounds a sum of `bits` fraction bits to whole units, halves up.
int64_t roundShift(int64_t v, int32_t bits) { return (v + (int64_t{1} << (bits - 1))) >> bits; }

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
  const Taps across = tapsFor(cols, outCols, fromDpi, toDpi);
  const Taps down = tapsFor(rows, outRows, fromDpi, toDpi);

  // Rows first: rows x outCols values with 8 fraction bits.
  const auto wide = static_cast<std::size_t>(outCols);
  std::vector<int32_t> middle(static_cast<std::size_t>(rows) * wide);
  constexpr int64_t kMiddleMax = int64_t{255} << kFractionBits;
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* line = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(cols);
    int32_t* target = middle.data() + static_cast<std::size_t>(y) * wide;
    for (int32_t x = 0; x < outCols; ++x) {
      const auto xs = static_cast<std::size_t>(x);
      const int32_t* w = taps(across, xs);
      int64_t sum = 0;
      for (int32_t k = 0; k < across.count[xs]; ++k) {
        const int32_t at = std::clamp(across.first[xs] + k, 0, cols - 1);
        sum += static_cast<int64_t>(w[k]) * line[at];
      }
      target[x] =
          static_cast<int32_t>(std::clamp<int64_t>(roundShift(sum, kWeightBits - kFractionBits), 0, kMiddleMax));
    }
  }
  // Then columns, rounding once to whole grey levels.
  out.assign(static_cast<std::size_t>(outRows) * wide, 0);
  std::vector<int64_t> sums(wide);
  for (int32_t y = 0; y < outRows; ++y) {
    const auto ys = static_cast<std::size_t>(y);
    const int32_t* w = taps(down, ys);
    std::fill(sums.begin(), sums.end(), 0);
    for (int32_t k = 0; k < down.count[ys]; ++k) {
      const auto at = static_cast<std::size_t>(std::clamp(down.first[ys] + k, 0, rows - 1));
      const int32_t* source = middle.data() + at * wide;
      for (std::size_t x = 0; x < wide; ++x) sums[x] += static_cast<int64_t>(w[k]) * source[x];
    }
    uint8_t* target = out.data() + ys * wide;
    for (std::size_t x = 0; x < wide; ++x) {
      target[x] = static_cast<uint8_t>(clampByte(roundShift(sums[x], kWeightBits + kFractionBits)));
    }
  }
}

}  // namespace ridgekit::scoring
