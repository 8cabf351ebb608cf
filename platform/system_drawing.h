// The operating system's own windows, drawing contexts and palettes, for the
// handles the drawing layer (platform/drawing.h) does not know itself. One
// implementation per platform: Windows draws with its graphics interface;
// where there is no window system of ours, every call fails or does nothing.
// Every call checks that the handle is a live object of the right kind first.
#pragma once

#include <cstdint>

#include "platform/drawing.h"

namespace ridgekit::platform {

bool systemClientRect(WindowHandle window, DrawRect* rect);
DrawingContext systemWindowContext(WindowHandle window);
void systemReleaseWindowContext(WindowHandle window, DrawingContext context);
// The system's palette made from the entries, or nullptr.
void* systemCreatePalette(const LogPalette256& palette);
void systemDeletePalette(void* palette);
// Selects a system palette into a system context; the one selected before, or nullptr.
void* systemSelectPalette(DrawingContext context, void* palette, bool background);
uint32_t systemRealizePalette(DrawingContext context);
// The previous mode, 0 when the context is not the system's.
int32_t systemSetStretchMode(DrawingContext context, int32_t mode);
int32_t systemStretchBitmap(DrawingContext context, const DrawRect& destination, int32_t sx, int32_t sy, int32_t sw,
                            int32_t sh, const uint8_t* bits, const BitmapInfo256& info);

}  // namespace ridgekit::platform
