// The halftone stretch of an 8-bit bitmap with a colour table onto an RGB
// surface, in integer arithmetic so a picture comes out the same everywhere.
#pragma once

#include <cstdint>

#include "platform/drawing.h"
#include "platform/rgb_surface.h"

namespace ridgekit::platform {

// Draws the source rectangle (sx, sy, sw, sh; sy from the picture's top row) of
// the bitmap onto the destination rectangle of the surface, clipped to both.
// Halftone: each target pixel is the rounded mean colour of the source pixels it
// covers (at least one). Other modes take the source pixel under the target
// pixel's top-left corner. Returns the source rows drawn (0: nothing drawn).
int32_t stretchOntoSurface(RgbSurface& surface, int32_t mode, const DrawRect& destination, int32_t sx, int32_t sy,
                           int32_t sw, int32_t sh, const uint8_t* bits, const BitmapInfo256& info);

}  // namespace ridgekit::platform
