// Drawing services where the host gives us its surfaces: windows are registered
// WindowHost objects, drawing contexts are records this file hands out, and the
// stretch is ours (bitmap_stretch). Every handle is looked up before use; the
// ones not found here go to the system's drawing (platform/system_drawing.h).
#include "platform/drawing.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "platform/bitmap_stretch.h"
#include "platform/system_drawing.h"

namespace ridgekit::platform {

namespace {

struct Palette {
  LogPalette256 entries;
  void* system = nullptr;  // the system's palette made from the entries, where there is one
};

struct Context {
  RgbSurface* surface = nullptr;
  PaletteHandle palette = nullptr;
  int32_t stretchMode = 1;  // the default mode of a new context: no averaging
  WindowHost* host = nullptr;
};

struct Registry {
  std::mutex lock;
  std::map<WindowHandle, WindowHost*> windows;
  std::set<Context*> contexts;
  std::set<Palette*> palettes;
};

Registry& registry() {
  static Registry r;
  return r;
}

Context* findContext(Registry& r, DrawingContext context) {
  auto* c = static_cast<Context*>(context);
  return r.contexts.count(c) != 0 ? c : nullptr;
}

WindowHost* findWindow(Registry& r, WindowHandle window) {
  const auto it = r.windows.find(window);
  return it != r.windows.end() ? it->second : nullptr;
}

}  // namespace

void registerWindow(WindowHandle window, WindowHost* host) {
  if (window == nullptr) return;
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  if (host != nullptr) {
    r.windows[window] = host;
  } else {
    r.windows.erase(window);
  }
}

bool getClientRect(WindowHandle window, DrawRect* rect) {
  if (rect == nullptr) return false;
  *rect = DrawRect{};
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  WindowHost* host = findWindow(r, window);
  if (host == nullptr) return systemClientRect(window, rect);
  *rect = host->clientRect();
  return true;
}

DrawingContext getWindowContext(WindowHandle window) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  WindowHost* host = findWindow(r, window);
  if (host == nullptr) return systemWindowContext(window);
  RgbSurface* surface = host->beginDraw();
  if (surface == nullptr) return nullptr;
  auto context = std::make_unique<Context>();
  context->surface = surface;
  context->host = host;
  Context* c = context.release();
  r.contexts.insert(c);
  return c;
}

void releaseWindowContext(WindowHandle window, DrawingContext context) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  Context* c = findContext(r, context);
  if (c == nullptr) {
    systemReleaseWindowContext(window, context);
    return;
  }
  if (c->host == nullptr) return;
  r.contexts.erase(c);
  // Also when the window was removed meanwhile: its host waits for endDraw before it goes.
  c->host->endDraw();
  delete c;
}

DrawingContext createSurfaceContext(RgbSurface* surface) {
  if (surface == nullptr) return nullptr;
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto context = std::make_unique<Context>();
  context->surface = surface;
  Context* c = context.release();
  r.contexts.insert(c);
  return c;
}

void deleteSurfaceContext(DrawingContext context) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  Context* c = findContext(r, context);
  if (c == nullptr || c->host != nullptr) return;
  r.contexts.erase(c);
  delete c;
}

PaletteHandle createPalette(const LogPalette256& palette) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto* p = new Palette{palette, systemCreatePalette(palette)};
  r.palettes.insert(p);
  return p;
}

void deletePalette(PaletteHandle palette) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto* p = static_cast<Palette*>(palette);
  if (r.palettes.erase(p) == 0) return;
  for (Context* c : r.contexts) {
    if (c->palette == palette) c->palette = nullptr;
  }
  systemDeletePalette(p->system);
  delete p;
}

PaletteHandle selectPalette(DrawingContext context, PaletteHandle palette, bool background) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  Context* c = findContext(r, context);
  if (c == nullptr) {
    // A system context takes the system's palette of one of ours, or a system palette
    // as such (the one a previous select gave back).
    auto* ours = static_cast<Palette*>(palette);
    void* system = r.palettes.count(ours) != 0 ? ours->system : palette;
    return systemSelectPalette(context, system, background);
  }
  PaletteHandle previous = c->palette;
  c->palette = palette;
  return previous;
}

uint32_t realizePalette(DrawingContext context) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  Context* c = findContext(r, context);
  if (c == nullptr) return systemRealizePalette(context);
  auto* p = static_cast<Palette*>(c->palette);
  // An RGB surface shows every colour: all entries map as they are.
  return p != nullptr && r.palettes.count(p) != 0 ? p->entries.count : 0;
}

int32_t setStretchMode(DrawingContext context, int32_t mode) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  Context* c = findContext(r, context);
  if (c == nullptr) return systemSetStretchMode(context, mode);
  const int32_t previous = c->stretchMode;
  c->stretchMode = mode;
  return previous;
}

int32_t stretchBitmap(DrawingContext context, const DrawRect& destination, int32_t sx, int32_t sy, int32_t sw,
                      int32_t sh, const uint8_t* bits, const BitmapInfo256& info) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  Context* c = findContext(r, context);
  if (c == nullptr) return systemStretchBitmap(context, destination, sx, sy, sw, sh, bits, info);
  if (c->surface == nullptr) return 0;
  const int32_t rows = stretchOntoSurface(*c->surface, c->stretchMode, destination, sx, sy, sw, sh, bits, info);
  if (rows != 0 && c->host != nullptr) c->host->changed();
  return rows;
}

}  // namespace ridgekit::platform
