/*
 * Stretches an 8-bit bitmap with a colour table onto an RGB surface, in integer arithmetic only.
 * Each destination pixel inside both the destination rectangle and the surface maps back, through
 * spanOf, to half-open ranges of source rows and columns. Halftone averages the colour-table
 * entries over those ranges; other modes take the first pixel only.
 */
#include "platform/bitmap_stretch.h"

#include <algorithm>
#include <cstdlib>

namespace ridgekit::platform {

namespace {

// Source span [first, last) under target pixel i of n when s source pixels map onto n.
struct Span {
  int64_t first;
  int64_t last;
};

// Example, 5 source pixels onto 2: pixel 0 gets [0, 3) and pixel 1 gets [2, 5), so neighbouring
// spans may share a source pixel.
Span spanOf(int64_t i, int64_t n, int64_t s) {
  const int64_t first = i * s / n;
  int64_t last = ((i + 1) * s + n - 1) / n;
  if (last <= first) last = first + 1;
  return {first, std::min(last, s)};
}

}  // namespace

int32_t stretchOntoSurface(RgbSurface& surface, int32_t mode, const DrawRect& d, int32_t sx, int32_t sy, int32_t sw,
                           int32_t sh, const uint8_t* bits, const BitmapInfo256& info) {
  const BitmapInfoHeader& h = info.header;
  // Only uncompressed 8-bit bitmaps with a width and a height are drawn; anything else returns 0.
  if (bits == nullptr || h.bitCount != 8 || h.compression != kBitmapNoCompression || h.width <= 0 || h.height == 0)
    return 0;
  const int64_t bmpWidth = h.width;
  // A negative height marks rows stored top-down; its magnitude is the row count.
  const int64_t bmpHeight = std::abs(static_cast<int64_t>(h.height));
  const bool bottomUp = h.height > 0;
  // Example: width 5 gives 8 bytes per row.
  const int64_t rowBytes = (bmpWidth + 3) / 4 * 4;  // rows of a bitmap are padded to 4 bytes
  const int64_t dw = d.width();
  const int64_t dh = d.height();
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return 0;
  // The source rectangle must lie inside the bitmap.
  if (sx < 0 || sy < 0 || sx + static_cast<int64_t>(sw) > bmpWidth || sy + static_cast<int64_t>(sh) > bmpHeight) return 0;

  const auto sourceRow = [&](int64_t y) {  // y: picture row from the top
    // Example, height 10 stored bottom-up: picture row 0 is stored row 9.
    const int64_t stored = bottomUp ? bmpHeight - 1 - y : y;
    return bits + stored * rowBytes;
  };
  const bool halftone = mode == kStretchHalftone;
  // Clipping uses the surface's bounds, but spans use the offset inside the whole destination, so
  // a clipped picture shows the same source pixels it would unclipped.
  const int64_t x0 = std::max<int64_t>(d.left, 0);
  const int64_t x1 = std::min<int64_t>(d.right, surface.width());
  const int64_t y0 = std::max<int64_t>(d.top, 0);
  const int64_t y1 = std::min<int64_t>(d.bottom, surface.height());
  for (int64_t ty = y0; ty < y1; ++ty) {
    const Span rows = spanOf(ty - d.top, dh, sh);
    uint8_t* out = surface.row(static_cast<int32_t>(ty));
    for (int64_t tx = x0; tx < x1; ++tx) {
      const Span cols = spanOf(tx - d.left, dw, sw);
      uint32_t red = 0;
      uint32_t green = 0;
      uint32_t blue = 0;
      uint32_t count = 0;
      // Other modes read one pixel, so count is 1.
      const int64_t lastRow = halftone ? rows.last : rows.first + 1;
      const int64_t lastCol = halftone ? cols.last : cols.first + 1;
      for (int64_t y = rows.first; y < lastRow; ++y) {
        const uint8_t* src = sourceRow(sy + y) + sx;
        for (int64_t x = cols.first; x < lastCol; ++x) {
          const RgbQuad& c = info.colors[src[x]];
          red += c.red;
          green += c.green;
          blue += c.blue;
          ++count;
        }
      }
      uint8_t* p = out + tx * 3;
      // Rounds to nearest; count is at least 1 because every span is. Example: 10, 11, 11 give (32
      // + 1) / 3 = 11.
      p[0] = static_cast<uint8_t>((red + count / 2) / count);
      p[1] = static_cast<uint8_t>((green + count / 2) / count);
      p[2] = static_cast<uint8_t>((blue + count / 2) / count);
    }
  }
  return sh;
}

}  // namespace ridgekit::platform
