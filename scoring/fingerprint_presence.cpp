#include "scoring/fingerprint_presence.h"

#include <array>
#include <cstddef>

#include "scoring/skeleton.h"

namespace ridgekit::scoring {
namespace {

// The limits sit far outside what every print measured shows (567 real
// prints of three optical sensors, live and replicas, each at the resolution
// it reaches the features at, and the simulated reader's prints), and far
// inside what blank, noisy, striped and gradient images show, so that only
// images without a print are refused.
// Real prints: mean quality 140 and up; blank frames and smooth gradients 0-31.
constexpr int32_t kMinMeanQuality = 100;
// Real prints: at most 440 per mille in one orientation bin; stripes and
// linear gradients 930 and up.
constexpr int32_t kMaxDominantOrientation = 700;
// Real prints: 100 per mille and up; a blank frame about 20.
constexpr int32_t kMinRidgeLength = 40;
// Real prints: at most 180 per mille of skeleton pixels are curve ends, but
// one dry print read at 569 dpi shows 256, as many as random noise (230-285),
// so curve ends alone refuse only noise beyond any print; noise of a
// regular grain, whose directions do not vary (see below), 310.
constexpr int32_t kMaxRidgeEnds = 280;
// Real prints: the directions of neighbouring blocks differ by at most 16.4
// degrees on the mean (ridges flow); random noise, sharp or blurred, 29 to 35
// degrees (each block's direction is a guess).
constexpr int32_t kMaxOrientationRoughness = 220;

constexpr int kOrientationBins = 16;

// The angle between two orientations of 0..179 degrees: 0..90.
int32_t angleBetween(int32_t a, int32_t b) {
  const int32_t d = (a > b ? a - b : b - a) % 180;
  return d > 90 ? 180 - d : d;
}

// Mean angle between the orientations of foreground blocks that touch across
// or down, in tenths of a degree.
int32_t orientationRoughness(const EnhanceTrace& trace) {
  const auto nr = static_cast<std::size_t>(trace.blockRows);
  const auto nc = static_cast<std::size_t>(trace.blockCols);
  if (trace.foreground.size() < nr * nc || trace.orientation.size() < nr * nc) return 0;
  int64_t sum = 0;
  int64_t pairs = 0;
  const auto add = [&](std::size_t a, std::size_t b) {
    if (trace.foreground[b] == 0) return;
    sum += angleBetween(trace.orientation[a], trace.orientation[b]);
    ++pairs;
  };
  for (std::size_t y = 0; y < nr; ++y) {
    for (std::size_t x = 0; x < nc; ++x) {
      const std::size_t i = y * nc + x;
      if (trace.foreground[i] == 0) continue;
      if (x + 1 < nc) add(i, i + 1);
      if (y + 1 < nr) add(i, i + nc);
    }
  }
  return pairs > 0 ? static_cast<int32_t>(sum * 10 / pairs) : 0;
}

}  // namespace

PresenceMeasures measurePresence(const EnhanceTrace& trace, const uint8_t* work, int32_t rows, int32_t cols) {
  PresenceMeasures m;
  int64_t blocks = 0;
  int64_t qualitySum = 0;
  std::array<int64_t, kOrientationBins> bins{};
  for (std::size_t b = 0; b < trace.foreground.size(); ++b) {
    if (trace.foreground[b] == 0) continue;
    ++blocks;
    if (b < trace.quality.size()) qualitySum += trace.quality[b];
    if (b < trace.orientation.size())
      ++bins[static_cast<std::size_t>((trace.orientation[b] % 180) * kOrientationBins / 180)];
  }
  int64_t top = 0;
  for (const int64_t n : bins) top = n > top ? n : top;
  if (blocks > 0) {
    m.meanQuality = static_cast<int32_t>(qualitySum / blocks);
    m.dominantOrientation = static_cast<int32_t>(top * 1000 / blocks);
  }
  m.orientationRoughness = orientationRoughness(trace);
  int64_t foreground = 0;
  int64_t skeleton = 0;
  int64_t ends = 0;
  // Counted row by row without branches, in 32 bits per row; skeleton pixels
  // on the frame's edge are not counted.
  const auto dark = [](uint8_t v) { return static_cast<int32_t>((v & kDarkSkeleton) != 0 ? 1 : 0); };
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* row = work + static_cast<std::ptrdiff_t>(y) * cols;
    int32_t rowForeground = 0;
    for (int32_t x = 0; x < cols; ++x) rowForeground += row[x] != 0 ? 1 : 0;
    foreground += rowForeground;
    if (y == 0 || y == rows - 1) continue;
    const uint8_t* up = row - cols;
    const uint8_t* down = row + cols;
    int32_t rowSkeleton = 0;
    int32_t rowEnds = 0;
    for (int32_t x = 1; x < cols - 1; ++x) {
      const int32_t s = dark(row[x]);
      const int32_t neighbours = dark(up[x - 1]) + dark(up[x]) + dark(up[x + 1]) + dark(row[x - 1]) + dark(row[x + 1]) +
                                 dark(down[x - 1]) + dark(down[x]) + dark(down[x + 1]);
      rowSkeleton += s;
      rowEnds += s & (neighbours <= 1 ? 1 : 0);
    }
    skeleton += rowSkeleton;
    ends += rowEnds;
  }
  m.ridgeLength = foreground > 0 ? static_cast<int32_t>(skeleton * 1000 / foreground) : 0;
  m.ridgeEnds = skeleton > 0 ? static_cast<int32_t>(ends * 1000 / skeleton) : 1000;
  return m;
}

const char* missingFingerprint(const PresenceMeasures& m) {
  if (m.meanQuality < kMinMeanQuality) return "no ridge contrast: blank, flat or blurred";
  if (m.ridgeLength < kMinRidgeLength) return "too few ridges";
  if (m.dominantOrientation > kMaxDominantOrientation) return "straight parallel lines or a gradient, not ridges";
  if (m.orientationRoughness > kMaxOrientationRoughness) return "no ridge flow: directions as random as in noise";
  if (m.ridgeEnds > kMaxRidgeEnds) return "broken ridge fragments, as in noise";
  return nullptr;
}

}  // namespace ridgekit::scoring
