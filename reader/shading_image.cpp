/*
 * Spreads the calibration's coarse shading grid over a full output-sized image by bilinear
 * interpolation inside each grid cell. It then uses that image to lift pixels darker than the
 * neutral shading, optionally adding a row-dependent term and inverting the result in the same
 * pass.
 */
#include "reader/shading_image.h"

#include <algorithm>

#include "reader/geometry_map.h"

namespace ridgekit::reader {
namespace {

constexpr std::array<uint16_t, 256> makeCompensationTable() {
  std::array<uint16_t, 256> t{};
  // This is an identity table: the gain for grey level p is p itself.
  for (uint16_t i = 0; i < 256; ++i) t[i] = i;
  return t;
}

}  // namespace

const std::array<uint16_t, 256> kCompensationTable = makeCompensationTable();

std::vector<uint8_t> BuildShadingImage(const DecodedCalibration& cal) {
  constexpr int32_t W = kOutputWidth;
  constexpr int32_t H = kOutputHeight;
  constexpr int32_t G = kShadingGridCols;
  constexpr int32_t R = kShadingGridRows;
  std::vector<uint8_t> image(static_cast<std::size_t>(W * H), 0);
  // The grid with room after it: the corners of the last cells lie beyond the
  // grid and only ever get weight 0, but they are still read.
  std::vector<int32_t> grid(static_cast<std::size_t>(R * G + G + 2), 0);
  for (std::size_t i = 0; i < cal.shading.size(); ++i) grid[i] = cal.shading[i];
  // Cell edges spread W + W/G pixels over G cells, so the last cells reach past the image edge and
  // are clipped by the loop bounds below.
  const auto colBound = [](int32_t k) { return k * (W + W / G) / G; };
  const auto rowBound = [](int32_t n) { return n * (H + H / R) / R; };
  for (int32_t n = 0; n < R; ++n) {
    const int32_t top = rowBound(n);
    const int32_t bh = rowBound(n + 1) - top;
    for (int32_t k = 0; k < G; ++k) {
      const int32_t left0 = colBound(k);
      const int32_t bw = colBound(k + 1) - left0;
      const auto at = static_cast<std::size_t>(n * G + k);
      const int32_t tl = grid[at], tr = grid[at + 1], bl = grid[at + G], br = grid[at + G + 1];
      for (int32_t r = 0; r < bh && top + r < H; ++r) {
        // Left and right edges interpolate down the cell, then each pixel interpolates across. For
        // example, with tl=bl=100, tr=br=200, bh=4 and bw=10, pixel r=2, q=5 gets 100 + 5·100/10 =
        // 150.
        const int32_t left = tl + r * (bl - tl) / bh;
        const int32_t right = tr + r * (br - tr) / bh;
        const int32_t span = right - left;
        for (int32_t q = 0; q < bw && left0 + q < W; ++q) {
          image[static_cast<std::size_t>((top + r) * W + left0 + q)] = static_cast<uint8_t>(left + q * span / bw);
        }
      }
    }
  }
  return image;
}

namespace {

template <bool kInvert>
void compensate(uint8_t* image, const uint8_t* shading, uint16_t rowThreshold) {
  const int32_t t = rowThreshold;
  for (int32_t i = 0; i < kOutputHeight; ++i) {
    uint8_t* row = image + static_cast<std::ptrdiff_t>(i) * kOutputWidth;
    const uint8_t* srow = shading + static_cast<std::ptrdiff_t>(i) * kOutputWidth;
    // The row term: (i - t)(g - 20) 5 / 10, shifted right by 8; zero on rows up to t.
    const int32_t rowFactor = (t != 0 && i > t) ? i - t : 0;
    for (int32_t x = 0; x < kOutputWidth; ++x) {
      const int32_t p = row[x];
      const int32_t g = kCompensationTable[static_cast<std::size_t>(p)];
      const int32_t d = std::max(kShadingNeutral - srow[x], 0);
      // Example: for p=100 on shading 200, d=40, so e = 100 + 100·40/255 = 115. With row factor
      // 100, it adds (100·80·5/10)>>8 = 15, giving 130. The inverting variant would store 125.
      int32_t e = p + g * d / 255;
      e += (rowFactor * (g - 20) * 5 / 10) >> 8;
      e = std::clamp(e, 0, 255);
      row[x] = static_cast<uint8_t>(kInvert ? 255 - e : e);
    }
  }
}

}  // namespace

void compensateShading(uint8_t* image, const uint8_t* shading, uint16_t rowThreshold) {
  compensate<false>(image, shading, rowThreshold);
}

void compensateShadingAndInvert(uint8_t* image, const uint8_t* shading, uint16_t rowThreshold) {
  compensate<true>(image, shading, rowThreshold);
}

}  // namespace ridgekit::reader
