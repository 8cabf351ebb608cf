#include "tools/print_statistics.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace ridgekit::tools {
namespace {

constexpr int32_t kReach = 5;           // the neighbourhood: 11 x 11 pixels
constexpr int32_t kRidgeSpan = 40 * 9;  // 40 grey levels, on sums of 3 x 3 pixels
constexpr int32_t kBox = 1;             // the smoothing: 3 x 3 pixels

std::size_t at(int32_t r, int32_t c, int32_t cols) {
  return static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(c);
}

int32_t clampTo(int32_t v, int32_t n) { return v < 0 ? 0 : (v >= n ? n - 1 : v); }

// Sums of the 3 x 3 pixels around each pixel, the frame's edge repeated.
std::vector<int32_t> boxSums(const uint8_t* pixels, int32_t rows, int32_t cols) {
  std::vector<int32_t> sums(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), 0);
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < cols; ++c) {
      int32_t s = 0;
      for (int32_t dr = -kBox; dr <= kBox; ++dr) {
        for (int32_t dc = -kBox; dc <= kBox; ++dc) s += pixels[at(clampTo(r + dr, rows), clampTo(c + dc, cols), cols)];
      }
      sums[at(r, c, cols)] = s;
    }
  }
  return sums;
}

// The largest (or, with a `take` of the smaller, smallest) value within
// `reach` of each pixel along its row (`alongRows`) or its column; outside the
// frame counts as `outside`, or as nothing when `outside` is negative.
template <typename Take>
std::vector<int32_t> extremePass(const std::vector<int32_t>& in, int32_t rows, int32_t cols, bool alongRows, Take take,
                                 int32_t outside) {
  std::vector<int32_t> out(in.size(), 0);
  const int32_t length = alongRows ? cols : rows;
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < cols; ++c) {
      int32_t v = in[at(r, c, cols)];
      const int32_t position = alongRows ? c : r;
      for (int32_t d = -kReach; d <= kReach; ++d) {
        const int32_t q = position + d;
        if (q < 0 || q >= length) {
          if (outside >= 0) v = take(v, outside);
          continue;
        }
        v = take(v, in[alongRows ? at(r, q, cols) : at(q, c, cols)]);
      }
      out[at(r, c, cols)] = v;
    }
  }
  return out;
}

// The same over the whole 11 x 11 neighbourhood: rows, then columns.
template <typename Take>
std::vector<int32_t> extreme(const std::vector<int32_t>& in, int32_t rows, int32_t cols, Take take, int32_t outside) {
  return extremePass(extremePass(in, rows, cols, true, take, outside), rows, cols, false, take, outside);
}

// The median of the values counted in a histogram of 256 levels.
double median(const std::array<int64_t, 256>& counts) {
  int64_t total = 0;
  for (const int64_t n : counts) total += n;
  if (total == 0) return 0.0;
  int64_t seen = 0;
  for (std::size_t v = 0; v < counts.size(); ++v) {
    seen += counts[v];
    if (2 * seen >= total) return static_cast<double>(v);
  }
  return 255.0;
}

}  // namespace

PrintStatistics printStatistics(const uint8_t* pixels, int32_t rows, int32_t cols) {
  PrintStatistics s;
  if (pixels == nullptr || rows <= 0 || cols <= 0) return s;
  const std::vector<int32_t> sums = boxSums(pixels, rows, cols);
  const auto larger = [](int32_t a, int32_t b) { return a > b ? a : b; };
  const auto smaller = [](int32_t a, int32_t b) { return a < b ? a : b; };
  const std::vector<int32_t> lightest = extreme(sums, rows, cols, larger, -1);
  const std::vector<int32_t> darkest = extreme(sums, rows, cols, smaller, -1);
  std::vector<int32_t> ridged(sums.size(), 0);
  int64_t ridgedCount = 0;
  for (std::size_t i = 0; i < sums.size(); ++i) {
    ridged[i] = lightest[i] - darkest[i] >= kRidgeSpan ? 1 : 0;
    ridgedCount += ridged[i];
  }
  // Only where the whole neighbourhood shows ridges; beyond the frame nothing does.
  const std::vector<int32_t> inside = extreme(ridged, rows, cols, smaller, 0);
  std::array<int64_t, 256> ridgeGreys{};
  std::array<int64_t, 256> valleyGreys{};
  std::array<int64_t, 256> spans{};
  int64_t dark = 0;
  int64_t counted = 0;
  for (std::size_t i = 0; i < sums.size(); ++i) {
    if (inside[i] == 0) continue;
    ++counted;
    const int32_t span = lightest[i] - darkest[i];
    ++spans[static_cast<std::size_t>(std::min(255, (span + 4) / 9))];
    if (2 * sums[i] < lightest[i] + darkest[i]) {
      ++dark;
      ++ridgeGreys[pixels[i]];
    } else {
      ++valleyGreys[pixels[i]];
    }
  }
  s.ridgeArea = static_cast<double>(ridgedCount) / (static_cast<double>(rows) * static_cast<double>(cols));
  if (counted == 0) return s;
  s.hasRidges = true;
  s.ridgeShare = static_cast<double>(dark) / static_cast<double>(counted);
  s.ridgeGrey = median(ridgeGreys);
  s.valleyGrey = median(valleyGreys);
  s.contrast = median(spans);
  return s;
}

const std::vector<PrintStatisticColumn>& printStatisticColumns() {
  static const std::vector<PrintStatisticColumn> kColumns{{"ridge share", true, &PrintStatistics::ridgeShare},
                                                          {"ridge grey", false, &PrintStatistics::ridgeGrey},
                                                          {"valley grey", false, &PrintStatistics::valleyGrey},
                                                          {"contrast", false, &PrintStatistics::contrast},
                                                          {"ridge area", true, &PrintStatistics::ridgeArea}};
  return kColumns;
}

}  // namespace ridgekit::tools
