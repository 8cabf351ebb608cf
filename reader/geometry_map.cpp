#include "reader/geometry_map.h"

#include <cmath>

namespace ridgekit::reader {
namespace {

// Fixed-point position clamped into [0, limit]; NaN (a division by zero in a
// folded cell) becomes 0. Clamping happens before the conversion, which would
// be undefined for values out of the integer range.
int32_t toFixed(float value, int32_t limit) {
  if (!(value > 0.0f)) return 0;
  if (value >= static_cast<float>(limit)) return limit;
  return static_cast<int32_t>(value);  // truncation toward zero
}

}  // namespace

Projective squareToQuad(const ControlPoint& p00, const ControlPoint& p01, const ControlPoint& p10,
                        const ControlPoint& p11) {
  // Unit square corners (0,0) (1,0) (1,1) (0,1) to p00 p01 p11 p10, then scaled by 1/10.
  const auto wide = [](float v) { return static_cast<double>(v); };
  const double x0 = wide(p00.x), y0 = wide(p00.y), x1 = wide(p01.x), y1 = wide(p01.y);
  const double x2 = wide(p11.x), y2 = wide(p11.y), x3 = wide(p10.x), y3 = wide(p10.y);
  const double sx = x0 - x1 + x2 - x3;
  const double sy = y0 - y1 + y2 - y3;
  double a, b, c, d, e, f, g, h;
  if (sx == 0.0 && sy == 0.0) {
    a = x1 - x0;
    b = x3 - x0;
    c = x0;
    d = y1 - y0;
    e = y3 - y0;
    f = y0;
    g = 0.0;
    h = 0.0;
  } else {
    const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
    const double den = dx1 * dy2 - dx2 * dy1;
    if (den == 0.0) return Projective{};
    g = (sx * dy2 - dx2 * sy) / den;
    h = (dx1 * sy - sx * dy1) / den;
    a = x1 - x0 + g * x1;
    b = x3 - x0 + h * x3;
    c = x0;
    d = y1 - y0 + g * y1;
    e = y3 - y0 + h * y3;
    f = y0;
  }
  // A quad whose corners collapse onto a line has no inverse: degenerate too.
  // The identity keeps unit scale (h8 = 1) like every other transform.
  if (a * e - b * d == 0.0 && g == 0.0 && h == 0.0) return Projective{};
  const double s = 1.0 / kCellSize;
  Projective p;
  const double v[9] = {a * s, b * s, c, d * s, e * s, f, g * s, h * s, 1.0};
  for (int k = 0; k < 9; ++k) p.h[k] = static_cast<float>(v[k]);
  return p;
}

GeometryMap BuildGeometryMap(const DecodedCalibration& cal) {
  GeometryMap map;
  map.rawStride = cal.rawWidth;
  map.rawHeight = cal.rawHeight;
  // No frame to interpolate in: no map (the correction then skips the remap).
  if (cal.rawWidth < 2 || cal.rawHeight < 2) return map;
  const auto total = static_cast<std::size_t>(kOutputWidth * kOutputHeight);
  map.mapX.assign(total, 0);
  map.mapY.assign(total, 0);
  // The largest positions whose right and lower neighbours still lie in the frame.
  const int32_t limitX = (cal.rawWidth - 1) * 1024 - 1;
  const int32_t limitY = (cal.rawHeight - 1) * 1024 - 1;
  for (int32_t r = 0; r < kControlRows - 1; ++r) {
    for (int32_t c = 0; c < kControlCols - 1; ++c) {
      const ControlPoint& p00 = cal.point(r, c);
      const ControlPoint& p01 = cal.point(r, c + 1);
      const ControlPoint& p10 = cal.point(r + 1, c);
      const ControlPoint& p11 = cal.point(r + 1, c + 1);
      const Projective h1 = squareToQuad(p00, p01, p10, p11);
      const Projective h2 = squareToQuad(p00, p01, ControlPoint{p00.x, p10.y}, ControlPoint{p01.x, p11.y});
      const float* a = h1.h;
      const float* b = h2.h;
      for (int32_t i = 0; i < kCellSize; ++i) {
        const auto fi = static_cast<float>(i);
        for (int32_t j = 0; j < kCellSize; ++j) {
          const auto fj = static_cast<float>(j);
          const float x = kMapScale * ((a[0] * fj + a[1] * fi + a[2]) / (a[6] * fj + a[7] * fi + a[8]));
          const float y = kMapScale * ((a[3] * fj + b[4] * fi + a[5]) / (a[6] * fj + b[7] * fi + a[8]));
          const auto at = static_cast<std::size_t>((kCellSize * r + i) * kOutputWidth + kCellSize * c + j);
          map.mapX[at] = toFixed(x, limitX);
          map.mapY[at] = toFixed(y, limitY);
        }
      }
    }
  }
  return map;
}

}  // namespace ridgekit::reader
