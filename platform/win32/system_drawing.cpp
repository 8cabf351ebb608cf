/*
 * Maps the drawing layer's device-context, palette and bitmap calls onto GDI. Each call first
 * checks its handles: systemContext accepts only screen or memory device contexts, and
 * systemWindow only live windows. A failed check makes the call return null, zero or false without
 * touching the system. The layer's record types are handed to the system by cast, so they must
 * match the system's records in size.
 */
#include "platform/system_drawing.h"

#include <cstring>
#include <vector>

#include "platform/win32/windows_api.h"

namespace ridgekit::platform {
namespace {

// The drawing layer's records are laid out as the system's own.
static_assert(sizeof(BitmapInfoHeader) == sizeof(BITMAPINFOHEADER));
static_assert(sizeof(RgbQuad) == sizeof(RGBQUAD));
static_assert(sizeof(PaletteEntry) == sizeof(PALETTEENTRY));

HDC systemContext(DrawingContext context) {
  if (context == nullptr) return nullptr;
  const DWORD type = ::GetObjectType(static_cast<HGDIOBJ>(context));
  // Any other object type, such as a bitmap or a brush, yields null.
  return type == OBJ_DC || type == OBJ_MEMDC ? static_cast<HDC>(context) : nullptr;
}

HWND systemWindow(WindowHandle window) {
  return window != nullptr && ::IsWindow(static_cast<HWND>(window)) ? static_cast<HWND>(window) : nullptr;
}

}  // namespace

bool systemClientRect(WindowHandle window, DrawRect* rect) {
  HWND w = systemWindow(window);
  RECT r{};
  if (w == nullptr || rect == nullptr || !::GetClientRect(w, &r)) return false;
  *rect = DrawRect{r.left, r.top, r.right, r.bottom};
  return true;
}

DrawingContext systemWindowContext(WindowHandle window) {
  HWND w = systemWindow(window);
  return w != nullptr ? static_cast<DrawingContext>(::GetDC(w)) : nullptr;
}

void systemReleaseWindowContext(WindowHandle window, DrawingContext context) {
  if (HDC dc = systemContext(context)) ::ReleaseDC(static_cast<HWND>(window), dc);
}

void* systemCreatePalette(const LogPalette256& palette) {
  // LOGPALETTE declares one entry and is allocated with room for the rest.
  std::vector<uint8_t> record(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
  auto* log = reinterpret_cast<LOGPALETTE*>(record.data());
  log->palVersion = palette.version;
  // The count is capped at 256, while the whole entries array is copied into the room allocated
  // above.
  log->palNumEntries = palette.count > 256 ? 256 : palette.count;
  std::memcpy(log->palPalEntry, palette.entries, sizeof palette.entries);
  return ::CreatePalette(log);
}

void systemDeletePalette(void* palette) {
  if (palette != nullptr) ::DeleteObject(static_cast<HGDIOBJ>(palette));
}

void* systemSelectPalette(DrawingContext context, void* palette, bool background) {
  HDC dc = systemContext(context);
  // The palette must really be a palette object; the result is the previously selected palette, or
  // null for any refused input.
  if (dc == nullptr || palette == nullptr || ::GetObjectType(static_cast<HGDIOBJ>(palette)) != OBJ_PAL) return nullptr;
  return ::SelectPalette(dc, static_cast<HPALETTE>(palette), background ? TRUE : FALSE);
}

uint32_t systemRealizePalette(DrawingContext context) {
  HDC dc = systemContext(context);
  if (dc == nullptr) return 0;
  const UINT mapped = ::RealizePalette(dc);
  // GDI_ERROR is folded into zero, so callers see the same value as when no entries are mapped.
  return mapped == GDI_ERROR ? 0 : mapped;
}

int32_t systemSetStretchMode(DrawingContext context, int32_t mode) {
  HDC dc = systemContext(context);
  if (dc == nullptr) return 0;
  const int previous = ::SetStretchBltMode(dc, mode);
  // Halftone stretching needs the brush origin set again afterwards.
  if (mode == HALFTONE) ::SetBrushOrgEx(dc, 0, 0, nullptr);
  return previous;
}

int32_t systemStretchBitmap(DrawingContext context, const DrawRect& destination, int32_t sx, int32_t sy, int32_t sw,
                            int32_t sh, const uint8_t* bits, const BitmapInfo256& info) {
  HDC dc = systemContext(context);
  if (dc == nullptr || bits == nullptr) return 0;
  // The layer counts source rows from the picture's top; a bottom-up bitmap's rows count from its bottom.
  const int32_t rows = info.header.height < 0 ? -info.header.height : info.header.height;
  // For a bottom-up picture of 100 rows, sy 10 and sh 20 give a system start row of 100 - 10 - 20
  // = 70; a negative height marks top-down rows, and sy is then used as given.
  const int32_t ySource = info.header.height > 0 ? rows - sy - sh : sy;
  BITMAPINFO* system = reinterpret_cast<BITMAPINFO*>(const_cast<BitmapInfo256*>(&info));
  const int drawn = ::StretchDIBits(dc, destination.left, destination.top, destination.width(), destination.height(),
                                    sx, ySource, sw, sh, bits, system, DIB_RGB_COLORS, SRCCOPY);
  // Returns the number of scan lines drawn, with any failure reported as zero.
  return drawn == static_cast<int>(GDI_ERROR) || drawn < 0 ? 0 : drawn;
}

}  // namespace ridgekit::platform
