#include "scoring/fingerprint_presence.h"

#include <array>
#include <cstddef>

#include "scoring/skeleton.h"

namespace ridgekit::scoring {
namespace {

// The limits sit far outside what every print measured shows (567 real
// prints of three optical sensors, live and replicas, and the simulated
// reader's prints), and far inside what blank, noisy, striped and gradient
// images show, so that only images without a print are refused.
// Real prints: mean quality 140 and up; blank frames and smooth gradients 0-31.
constexpr int32_t kMinMeanQuality = 100;
// Real prints: at most 440 per mille in one orientation bin; stripes and
// linear gradients 930 and up.
constexpr int32_t kMaxDominantOrientation = 700;
// Real prints: 100 per mille and up; a blank frame about 20.
constexpr int32_t kMinRidgeLength = 40;
// Real prints: at most 200 per mille of skeleton pixels are curve ends;
// noise, whose "ridges" are short fragments, about 260.
constexpr int32_t kMaxRidgeEnds = 240;

constexpr int kOrientationBins = 16;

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
  int64_t foreground = 0;
  int64_t skeleton = 0;
  int64_t ends = 0;
  const auto at = [&](int32_t y, int32_t x) {
    return work[static_cast<std::size_t>(y) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(x)];
  };
  for (int32_t y = 0; y < rows; ++y) {
    for (int32_t x = 0; x < cols; ++x) {
      const uint8_t code = at(y, x);
      if (code != 0) ++foreground;
      if ((code & kDarkSkeleton) == 0 || y == 0 || x == 0 || y == rows - 1 || x == cols - 1) continue;
      ++skeleton;
      int neighbours = 0;
      for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
          if ((dy != 0 || dx != 0) && (at(y + dy, x + dx) & kDarkSkeleton) != 0) ++neighbours;
        }
      }
      if (neighbours <= 1) ++ends;
    }
  }
  m.ridgeLength = foreground > 0 ? static_cast<int32_t>(skeleton * 1000 / foreground) : 0;
  m.ridgeEnds = skeleton > 0 ? static_cast<int32_t>(ends * 1000 / skeleton) : 1000;
  return m;
}

const char* missingFingerprint(const PresenceMeasures& m) {
  if (m.meanQuality < kMinMeanQuality) return "no ridge contrast: blank, flat or blurred";
  if (m.ridgeLength < kMinRidgeLength) return "too few ridges";
  if (m.dominantOrientation > kMaxDominantOrientation) return "straight parallel lines or a gradient, not ridges";
  if (m.ridgeEnds > kMaxRidgeEnds) return "broken ridge fragments, as in noise";
  return nullptr;
}

}  // namespace ridgekit::scoring
