#include "platform/system_drawing.h"

namespace ridgekit::platform {

// No window system of ours here: hosts give their windows and surfaces to the drawing layer.
bool systemClientRect(WindowHandle, DrawRect*) { return false; }
DrawingContext systemWindowContext(WindowHandle) { return nullptr; }
void systemReleaseWindowContext(WindowHandle, DrawingContext) {}
void* systemCreatePalette(const LogPalette256&) { return nullptr; }
void systemDeletePalette(void*) {}
void* systemSelectPalette(DrawingContext, void*, bool) { return nullptr; }
uint32_t systemRealizePalette(DrawingContext) { return 0; }
int32_t systemSetStretchMode(DrawingContext, int32_t) { return 0; }
int32_t systemStretchBitmap(DrawingContext, const DrawRect&, int32_t, int32_t, int32_t, int32_t, const uint8_t*,
                            const BitmapInfo256&) {
  return 0;
}

}  // namespace ridgekit::platform
