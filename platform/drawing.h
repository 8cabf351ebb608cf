// Drawing services: grey bitmaps stretched into a window or a drawing context.
//
// The interface mirrors the small set of calls a device-independent-bitmap
// preview needs (client rectangle, window context, logical palette, stretch
// mode, stretch of a bitmap with a colour table), so that a native window
// system maps onto it one call for one. Handles are opaque; a handle this
// layer does not know goes to the operating system's own drawing where there is
// one (Windows: a window, drawing context or palette, checked by the system
// first), and is ignored elsewhere (drawing into it does nothing, queries fail),
// so a stale or foreign handle from a host never reaches memory.
//
// Where the host has no native window system of ours, it gives us surfaces:
// - an in-memory RGB surface (RgbSurface) wrapped in a drawing context with
//   createSurfaceContext;
// - a window: any object implementing WindowHost, registered under a handle.
#pragma once

#include <cstdint>

#include "platform/rgb_surface.h"

namespace ridgekit::platform {

using WindowHandle = void*;
using DrawingContext = void*;
using PaletteHandle = void*;

// Rectangle in pixels; right and bottom are exclusive.
struct DrawRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  int32_t width() const { return right - left; }
  int32_t height() const { return bottom - top; }
};

// The 40-byte bitmap information header, little-endian fields in file order.
struct BitmapInfoHeader {
  uint32_t size;
  int32_t width;
  int32_t height;  // positive: rows stored bottom row first
  uint16_t planes;
  uint16_t bitCount;
  uint32_t compression;
  uint32_t sizeImage;
  int32_t xPelsPerMeter;
  int32_t yPelsPerMeter;
  uint32_t clrUsed;
  uint32_t clrImportant;
};
static_assert(sizeof(BitmapInfoHeader) == 40);

// One colour table entry: blue, green, red, reserved.
struct RgbQuad {
  uint8_t blue;
  uint8_t green;
  uint8_t red;
  uint8_t reserved;
};

// Header and 256-entry colour table of an 8-bit bitmap (1064 bytes).
struct BitmapInfo256 {
  BitmapInfoHeader header;
  RgbQuad colors[256];
};
static_assert(sizeof(BitmapInfo256) == 1064);

// One logical palette entry: red, green, blue, flags.
struct PaletteEntry {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
  uint8_t flags;
};

struct LogPalette256 {
  uint16_t version;
  uint16_t count;
  PaletteEntry entries[256];
};
static_assert(sizeof(LogPalette256) == 4 + 1024);

inline constexpr uint32_t kBitmapNoCompression = 0;
inline constexpr int32_t kStretchHalftone = 4;  // average the source pixels under each target pixel
inline constexpr uint16_t kPaletteVersion = 0x300;

// A window the host draws for us: its client area and a surface of that size to
// draw into. Drawing may happen on any thread. A host that removes itself while
// a drawer holds its surface (between beginDraw and endDraw) must wait for
// endDraw before it goes.
class WindowHost {
 public:
  virtual ~WindowHost() = default;
  virtual DrawRect clientRect() = 0;
  // The surface to draw into, held until endDraw; nullptr when the window cannot draw now.
  virtual RgbSurface* beginDraw() = 0;
  // Something was drawn onto the surface: the window shows it (drawing may go on).
  virtual void changed() = 0;
  // Drawing ended; the surface is the window's again.
  virtual void endDraw() = 0;
};

// Makes `window` stand for `host` (nullptr host: removes it).
void registerWindow(WindowHandle window, WindowHost* host);

// False (rect zeroed) for an unknown window.
bool getClientRect(WindowHandle window, DrawRect* rect);
// The window's drawing context, or nullptr; give it back with releaseWindowContext.
DrawingContext getWindowContext(WindowHandle window);
void releaseWindowContext(WindowHandle window, DrawingContext context);

// A drawing context over an in-memory surface (drawn at once into it); delete it
// before the surface goes. nullptr for a null surface.
DrawingContext createSurfaceContext(RgbSurface* surface);
void deleteSurfaceContext(DrawingContext context);

PaletteHandle createPalette(const LogPalette256& palette);
void deletePalette(PaletteHandle palette);
// Selects the palette into the context; the palette selected before, or nullptr.
PaletteHandle selectPalette(DrawingContext context, PaletteHandle palette, bool background);
// Number of entries mapped into the context's palette; 0 for an unknown context.
uint32_t realizePalette(DrawingContext context);
// The previous mode, 0 for an unknown context.
int32_t setStretchMode(DrawingContext context, int32_t mode);
// Stretches the source rectangle (sx, sy, sw, sh; sy counted from the picture's top
// row) of an 8-bit bitmap with an RGB colour table onto the destination rectangle,
// replacing what is there. Returns the number of source rows drawn, 0 when nothing was.
int32_t stretchBitmap(DrawingContext context, const DrawRect& destination, int32_t sx, int32_t sy, int32_t sw,
                      int32_t sh, const uint8_t* bits, const BitmapInfo256& info);

}  // namespace ridgekit::platform
