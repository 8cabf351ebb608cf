#include "sim/finger.h"

#include <cmath>

#include "sim/sim_math.h"

namespace ridgekit::sim {
namespace {

// Pattern classes in roughly their natural shares: loops most common, then
// whorls, arches and tented arches rare.
PatternClass drawPattern(Random& random) {
  const double u = random.uniform();
  if (u < 0.32) return PatternClass::kLeftLoop;
  if (u < 0.64) return PatternClass::kRightLoop;
  if (u < 0.88) return PatternClass::kWhorl;
  if (u < 0.95) return PatternClass::kArch;
  return PatternClass::kTentedArch;
}

}  // namespace

Finger::Finger(uint64_t seed, std::optional<PatternClass> pattern) : seed_(seed) {
  Random random(deriveSeed(seed, 0x66696E676572ULL));
  const PatternClass chosen = pattern ? *pattern : drawPattern(random);
  pattern_ = FingerPattern(chosen, random, kHalfWidth, kHalfHeight);
  ridges_ = growRidges(pattern_, random, kHalfWidth, kHalfHeight);
  placePores(random);
}

void Finger::placePores(Random& random) {
  // Candidates: lattice points near a ridge crest, visited in random order;
  // each is moved onto the crest across the ridge and kept when no pore lies
  // closer than its spacing. Spacing along a ridge of 7 to 13 pixels matches
  // the 0.35 to 0.65 mm between pores on fingertips.
  std::vector<uint32_t> candidates;
  const int32_t w = ridges_.width;
  const int32_t h = ridges_.height;
  for (int32_t r = 2; r < h - 2; ++r) {
    for (int32_t c = 2; c < w - 2; ++c) {
      if (ridges_.cell(c, r) > 0.55F) candidates.push_back(static_cast<uint32_t>(r * w + c));
    }
  }
  for (std::size_t i = candidates.size(); i > 1; --i) {
    const std::size_t j = random.below(static_cast<uint32_t>(i));
    const uint32_t t = candidates[i - 1];
    candidates[i - 1] = candidates[j];
    candidates[j] = t;
  }
  // Spatial hash of accepted pores: cells of 14 pixels, so neighbours within
  // the largest spacing lie in the 3 x 3 cells around.
  constexpr double kCell = 14.0;
  const int32_t gw = static_cast<int32_t>(std::ceil(2.0 * kHalfWidth / kCell)) + 1;
  const int32_t gh = static_cast<int32_t>(std::ceil(2.0 * kHalfHeight / kCell)) + 1;
  std::vector<std::vector<uint32_t>> grid(static_cast<std::size_t>(gw * gh));
  for (const uint32_t cand : candidates) {
    const int32_t r = static_cast<int32_t>(cand) / w;
    const int32_t c = static_cast<int32_t>(cand) % w;
    double x = ridges_.x0 + c * ridges_.step;
    double y = ridges_.y0 + r * ridges_.step;
    // Step across the ridge onto its crest.
    const double a = pattern_.ridgeAngle(x, y);
    const double nx = -simSin(a);
    const double ny = simCos(a);
    double best = ridges_.at(x, y);
    double bestT = 0.0;
    for (int k = -6; k <= 6; ++k) {
      const double t = 0.5 * k;
      const double v = ridges_.at(x + t * nx, y + t * ny);
      if (v > best) {
        best = v;
        bestT = t;
      }
    }
    if (best < 0.7) continue;
    x += bestT * nx;
    y += bestT * ny;
    const double spacing = random.uniform(7.0, 13.0);
    const int32_t gx = static_cast<int32_t>((x + kHalfWidth) / kCell);
    const int32_t gy = static_cast<int32_t>((y + kHalfHeight) / kCell);
    bool free = true;
    for (int32_t yy = gy - 1; yy <= gy + 1 && free; ++yy) {
      for (int32_t xx = gx - 1; xx <= gx + 1 && free; ++xx) {
        if (xx < 0 || yy < 0 || xx >= gw || yy >= gh) continue;
        for (const uint32_t other :
             grid[static_cast<std::size_t>(yy) * static_cast<std::size_t>(gw) + static_cast<std::size_t>(xx)]) {
          const double dx = pores_[other].x - x;
          const double dy = pores_[other].y - y;
          if (dx * dx + dy * dy < spacing * spacing) {
            free = false;
            break;
          }
        }
      }
    }
    if (!free || gx < 0 || gy < 0 || gx >= gw || gy >= gh) continue;
    Pore pore;
    pore.x = x;
    pore.y = y;
    pore.radius = random.uniform(0.9, 1.7);
    pore.strength = random.uniform(0.45, 1.0);
    grid[static_cast<std::size_t>(gy) * static_cast<std::size_t>(gw) + static_cast<std::size_t>(gx)].push_back(
        static_cast<uint32_t>(pores_.size()));
    pores_.push_back(pore);
  }
}

}  // namespace ridgekit::sim
