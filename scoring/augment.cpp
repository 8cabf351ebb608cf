#include "scoring/augment.h"

#include <algorithm>
#include <cmath>

#include "scoring/image_fit.h"
#include "scoring/int_math.h"
#include "scoring/resample.h"

namespace ridgekit::scoring {
namespace {

// splitmix64: a full-period 64-bit sequence with good mixing, enough for
// drawing a handful of parameters and the noise of one copy.
struct Draws {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  // Uniform in lo..hi (inclusive; lo when hi <= lo).
  int32_t range(int32_t lo, int32_t hi) {
    if (hi <= lo) return lo;
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;
    return static_cast<int32_t>(lo + static_cast<int64_t>(((next() >> 32) * span) >> 32));
  }
  bool chance(int32_t percent) { return range(0, 99) < percent; }
};

uint64_t mixSeed(uint64_t seed, uint64_t image, uint64_t copy) {
  Draws d{seed};
  d.state ^= d.next() + image * 0xd1b54a32d192ed03ull;
  d.state ^= d.next() + copy * 0x8cb92ba72f3d8dd7ull;
  return d.next();
}

// Fractions of the rotation and of the bilinear weights: 16 and 8 bits.
constexpr int64_t kRotationOne = 65536;
constexpr int32_t kWeightOne = 256;

uint8_t pixelOr(const std::vector<uint8_t>& image, int32_t rows, int32_t cols, int64_t y, int64_t x, uint8_t fill) {
  if (y < 0 || x < 0 || y >= rows || x >= cols) return fill;
  return image[static_cast<std::size_t>(y) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(x)];
}

// Rotation about the image centre by tenths / 10 degrees, sampled bilinearly;
// what comes from outside the image is the background.
std::vector<uint8_t> rotate(const std::vector<uint8_t>& image, int32_t rows, int32_t cols, int32_t tenths,
                            uint8_t fill) {
  // cos and sin from t = tan(angle / 2) (a short series, exact operations only):
  // the rotation is then orthogonal up to the rounding of its two entries.
  const double half = static_cast<double>(tenths) * (3.14159265358979323846 / 3600.0);
  const double t = half + half * half * half / 3.0 + 2.0 * half * half * half * half * half / 15.0;
  const double cosine = (1.0 - t * t) / (1.0 + t * t);
  const double sine = 2.0 * t / (1.0 + t * t);
  const auto c = static_cast<int64_t>(std::floor(cosine * kRotationOne + 0.5));
  const auto s = static_cast<int64_t>(std::floor(sine * kRotationOne + 0.5));
  std::vector<uint8_t> out(image.size());
  // Doubled coordinates put the centre of an even side on a whole number.
  const int64_t cy2 = rows - 1;
  const int64_t cx2 = cols - 1;
  for (int32_t y = 0; y < rows; ++y) {
    for (int32_t x = 0; x < cols; ++x) {
      const int64_t dy2 = 2 * y - cy2;
      const int64_t dx2 = 2 * x - cx2;
      const int64_t sx = (dx2 * c - dy2 * s + cx2 * kRotationOne) / 2;  // 16 fraction bits
      const int64_t sy = (dx2 * s + dy2 * c + cy2 * kRotationOne) / 2;
      const int64_t ix = sx >> 16;
      const int64_t iy = sy >> 16;
      const int32_t fx = static_cast<int32_t>((sx & 0xFFFF) >> 8);
      const int32_t fy = static_cast<int32_t>((sy & 0xFFFF) >> 8);
      const int32_t top = pixelOr(image, rows, cols, iy, ix, fill) * (kWeightOne - fx) +
                          pixelOr(image, rows, cols, iy, ix + 1, fill) * fx;
      const int32_t bottom = pixelOr(image, rows, cols, iy + 1, ix, fill) * (kWeightOne - fx) +
                             pixelOr(image, rows, cols, iy + 1, ix + 1, fill) * fx;
      out[static_cast<std::size_t>(y) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(x)] =
          static_cast<uint8_t>((top * (kWeightOne - fy) + bottom * fy + kWeightOne * kWeightOne / 2) /
                               (kWeightOne * kWeightOne));
    }
  }
  return out;
}

// Partial contact: a strip along one side becomes bare glass, with a short
// ramp where the finger leaves it.
void leaveBare(std::vector<uint8_t>& image, int32_t rows, int32_t cols, int32_t side, int32_t percent, uint8_t fill) {
  constexpr int32_t kRamp = 4;
  const int32_t length = side < 2 ? rows : cols;
  const int32_t depth = static_cast<int32_t>(static_cast<int64_t>(length) * percent / 100);
  for (int32_t y = 0; y < rows; ++y) {
    for (int32_t x = 0; x < cols; ++x) {
      const int32_t edge = side == 0 ? y : side == 1 ? rows - 1 - y : side == 2 ? x : cols - 1 - x;
      if (edge >= depth) continue;
      uint8_t& p = image[static_cast<std::size_t>(y) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(x)];
      const int32_t kept = edge - (depth - kRamp);  // 0 .. kRamp - 1 on the ramp
      p = kept < 0 ? fill : static_cast<uint8_t>(fill + divRound((p - fill) * (kept + 1), kRamp + 1));
    }
  }
}

void blur(std::vector<uint8_t>& image, int32_t rows, int32_t cols) {
  std::vector<int32_t> across(image.size());
  const auto at = [cols](int32_t y, int32_t x) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(x);
  };
  for (int32_t y = 0; y < rows; ++y) {
    for (int32_t x = 0; x < cols; ++x) {
      across[at(y, x)] =
          image[at(y, std::max(x - 1, 0))] + 2 * image[at(y, x)] + image[at(y, std::min(x + 1, cols - 1))];
    }
  }
  for (int32_t y = 0; y < rows; ++y) {
    for (int32_t x = 0; x < cols; ++x) {
      const int32_t sum =
          across[at(std::max(y - 1, 0), x)] + 2 * across[at(y, x)] + across[at(std::min(y + 1, rows - 1), x)];
      image[at(y, x)] = static_cast<uint8_t>((sum + 8) / 16);
    }
  }
}

// Tone: a gamma-like bend y = x (1 + k) / (1 + k x) on 0..1 (k = bend / 256,
// ends fixed), then contrast around the image's mean level and brightness.
void tone(std::vector<uint8_t>& image, int32_t bend, int32_t contrastPercent, int32_t brightness) {
  int64_t sum = 0;
  for (uint8_t p : image) sum += p;
  const int64_t mean = image.empty() ? 0 : divRound(sum, static_cast<int64_t>(image.size()));
  uint8_t table[256];
  for (int64_t x = 0; x < 256; ++x) {
    const int64_t bent = divRound(x * (256 + bend) * 255, 255 * 256 + bend * x);
    table[x] = static_cast<uint8_t>(clampByte(mean + divRound((bent - mean) * contrastPercent, 100) + brightness));
  }
  for (uint8_t& p : image) p = table[p];
}

// Noise of standard deviation `sigma`: the sum of four uniform draws, centred.
void addNoise(std::vector<uint8_t>& image, int32_t sigma, uint64_t seed) {
  // Four draws of 0..65535 have a standard deviation of 65536 / sqrt(3).
  constexpr int64_t kSumSpread = 37837;
  Draws d{seed};
  for (uint8_t& p : image) {
    const uint64_t bits = d.next();
    int64_t sum = -2 * 65535;
    for (int k = 0; k < 4; ++k) sum += static_cast<int64_t>((bits >> (16 * k)) & 0xFFFF);
    p = static_cast<uint8_t>(clampByte(p + divRound(sum * sigma, kSumSpread)));
  }
}

}  // namespace

AugmentDraw drawAugmentation(const AugmentOptions& o, uint64_t seed, uint64_t image, uint64_t copy) {
  Draws d{mixSeed(seed, image, copy)};
  AugmentDraw a;
  a.dpi = d.range(o.minDpi, o.maxDpi);
  a.rotationTenths = d.range(-o.maxRotationTenths, o.maxRotationTenths);
  a.contrastPercent = 100 + d.range(-o.maxContrastPercent, o.maxContrastPercent);
  a.brightness = d.range(-o.maxBrightness, o.maxBrightness);
  a.toneBend = d.range(-o.maxToneBend, o.maxToneBend);
  a.blur = d.chance(o.blurPercent);
  a.noise = d.range(0, o.maxNoise);
  if (d.chance(o.partialPercent) && o.maxPartialPercent > 0) {
    a.partialSide = d.range(0, 3);
    a.partialPercent = d.range(1, o.maxPartialPercent);
  }
  a.noiseSeed = d.next();
  return a;
}

void mirrorImage(std::vector<uint8_t>& pixels, int32_t rows, int32_t cols) {
  for (int32_t y = 0; y < rows; ++y) {
    const auto line = pixels.begin() + static_cast<std::ptrdiff_t>(y) * cols;
    std::reverse(line, line + cols);
  }
}

void augmentImage(const uint8_t* pixels, int32_t rows, int32_t cols, int32_t dpi, const AugmentDraw& draw,
                  std::vector<uint8_t>& out, int32_t& outRows, int32_t& outCols) {
  resampleImage(pixels, rows, cols, dpi, draw.dpi, out, outRows, outCols);
  const uint8_t fill = backgroundLevel(out.data(), outRows, outCols);
  if (draw.rotationTenths != 0) out = rotate(out, outRows, outCols, draw.rotationTenths, fill);
  if (draw.partialSide >= 0) leaveBare(out, outRows, outCols, draw.partialSide, draw.partialPercent, fill);
  if (draw.blur) blur(out, outRows, outCols);
  if (draw.toneBend != 0 || draw.contrastPercent != 100 || draw.brightness != 0) {
    tone(out, draw.toneBend, draw.contrastPercent, draw.brightness);
  }
  if (draw.noise > 0) addNoise(out, draw.noise, draw.noiseSeed);
}

}  // namespace ridgekit::scoring
