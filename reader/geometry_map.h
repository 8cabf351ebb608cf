// The geometric correction map: for every pixel of the 300 x 400 output image,
// its source position in the (grey, flipped) raw frame in fixed point with 10
// fraction bits, built from the calibration record's 41 x 31 control points.
#pragma once

#include <cstdint>
#include <vector>

#include "reader/calibration_record.h"

namespace ridgekit::reader {

inline constexpr int32_t kOutputWidth = 300;
inline constexpr int32_t kOutputHeight = 400;
inline constexpr int32_t kMapFractionBits = 10;
// Fixed-point scale of the map: the remap reads it with 10 fraction bits, so one
// raw pixel is 1024 map units.
inline constexpr float kMapScale = 1024.0f;
// Output pixels per control-point cell, both ways.
inline constexpr int32_t kCellSize = 10;

struct GeometryMap {
  int32_t rawStride = 0;  // raw width
  int32_t rawHeight = 0;
  int32_t outWidth = kOutputWidth;
  int32_t outHeight = kOutputHeight;
  std::vector<int32_t> mapX;  // outWidth * outHeight, row order
  std::vector<int32_t> mapY;
  bool empty() const { return mapX.empty(); }
};

// A projective transform h0..h8 (row by row, h8 normally 1).
struct Projective {
  float h[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

// The transform taking the square (0,0), (10,0), (0,10), (10,10) to the four
// points in that order; the identity when they are degenerate.
Projective squareToQuad(const ControlPoint& p00, const ControlPoint& p01, const ControlPoint& p10,
                        const ControlPoint& p11);

// Builds the map for a raw frame of the calibration's size. Every position is
// clamped so that the remap's bilinear neighbours (x0 + 1, y0 + 1) lie inside the
// frame; a frame narrower or lower than 2 pixels gets an empty map.
GeometryMap BuildGeometryMap(const DecodedCalibration& calibration);

}  // namespace ridgekit::reader
