/*
 * Turns an 8-bit grey frame into a bottom-up bitmap and draws it stretched into a window. Setup
 * must run first: it builds the header, a grey colour table and a logical palette. SetFrame then
 * copies the frame's rows in reverse order. Both draw calls check for a palette, a header and a
 * pixel buffer of the expected size before they stretch. ResetPreview runs in the destructor and
 * at the start of Setup, so a repeated Setup frees the previous palette handle before it makes a
 * new one.
 */
#include "ui/frame_preview.h"

#include <algorithm>
#include <cstring>

namespace ridgekit::ui {

FramePreview::~FramePreview() { ResetPreview(); }

void FramePreview::ResetPreview() {
  pixels_.clear();
  // clear alone keeps the vector's capacity, so shrink_to_fit is used to ask it to give the memory
  // back.
  pixels_.shrink_to_fit();
  header_.reset();
  if (palette_ != nullptr) platform::deletePalette(palette_);
  palette_ = nullptr;
  paletteEntries_.reset();
}

void FramePreview::Setup(int32_t width, int32_t height) {
  ResetPreview();
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  // Rows are cut down to a multiple of 4 bytes rather than padded, so the bitmap's
  // rows need no padding and a frame row maps onto a bitmap row as it is.
  stride_ = width_ / 4 * 4;

  header_ = std::make_unique<platform::BitmapInfo256>();
  std::memset(header_.get(), 0, sizeof(platform::BitmapInfo256));
  platform::BitmapInfoHeader& h = header_->header;
  h.size = sizeof(platform::BitmapInfoHeader);
  // The bitmap is stride pixels wide, not width: a width of 258 gives a stride of 256, and the
  // last 2 columns of each row are dropped.
  h.width = stride_;
  h.height = height_;
  h.planes = 1;
  h.bitCount = 8;
  h.compression = platform::kBitmapNoCompression;
  h.sizeImage = static_cast<uint32_t>(width_) * static_cast<uint32_t>(height_);
  h.xPelsPerMeter = 0;
  h.yPelsPerMeter = 0;
  h.clrUsed = 256;
  h.clrImportant = 256;

  paletteEntries_ = std::make_unique<platform::LogPalette256>();
  paletteEntries_->version = platform::kPaletteVersion;
  paletteEntries_->count = 256;
  // Index i becomes the grey (i, i, i) in both the colour table and the palette, so each pixel
  // value is drawn as its own grey level.
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<uint8_t>(i);
    header_->colors[i] = platform::RgbQuad{v, v, v, 0};
    paletteEntries_->entries[i] = platform::PaletteEntry{v, v, v, 0};
  }
  palette_ = platform::createPalette(*paletteEntries_);
}

void FramePreview::SetFrame(const uint8_t* frame) {
  // header_ is null before Setup, so a frame that arrives then is ignored instead of being copied
  // with unknown sizes.
  if (frame == nullptr || header_ == nullptr) return;
  const auto stride = static_cast<std::size_t>(stride_);
  const auto width = static_cast<std::size_t>(width_);
  std::vector<uint8_t> pixels(stride * static_cast<std::size_t>(height_));
  for (int32_t i = 0; i < height_; ++i) {
    // The frame is stored top row first and the bitmap bottom row first, so bitmap row 0 takes the
    // last frame row. Only the first stride bytes of each row are copied.
    const uint8_t* source = frame + static_cast<std::size_t>(height_ - 1 - i) * width;
    // stride is 0 when the width is below 4, and then no bytes are copied.
    if (stride != 0) std::memcpy(pixels.data() + static_cast<std::size_t>(i) * stride, source, stride);
  }
  pixels_ = std::move(pixels);
}

void FramePreview::DrawToWindow(const platform::DrawRect* rect) {
  platform::DrawRect destination{};
  if (rect != nullptr) {
    destination = *rect;
  } else if (!platform::getClientRect(window, &destination)) {
    return;
  }
  platform::DrawingContext context = platform::getWindowContext(window);
  if (context == nullptr) return;
  DrawToContext(context, &destination);
  // The context fetched here is also released here, because DrawToContext never releases the
  // context it is given.
  platform::releaseWindowContext(window, context);
}

void FramePreview::DrawToContext(platform::DrawingContext context, const platform::DrawRect* rect) {
  if (palette_ == nullptr || header_ == nullptr || context == nullptr) return;
  platform::DrawRect destination{};
  if (rect != nullptr) {
    destination = *rect;
  } else if (!platform::getClientRect(window, &destination)) {
    return;
  }
  // A buffer whose size does not fit the current Setup is not drawn, so a stale or missing frame
  // is never stretched.
  if (pixels_.size() != static_cast<std::size_t>(stride_) * static_cast<std::size_t>(height_)) return;
  // The grey palette is selected and realised only for the stretch. The previous palette is then
  // put back, so the context is left as it was found.
  const platform::PaletteHandle previous = platform::selectPalette(context, palette_, false);
  platform::realizePalette(context);
  platform::setStretchMode(context, platform::kStretchHalftone);
  platform::stretchBitmap(context, destination, 0, 0, stride_, height_, pixels_.data(), *header_);
  platform::selectPalette(context, previous, true);
}

}  // namespace ridgekit::ui
