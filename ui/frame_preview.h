// FramePreview: an 8-bit grey frame as a device-independent bitmap with a grey
// colour table and a grey logical palette, stretched (halftone) into a window
// or a drawing context. The capture loop draws its live frames with it, and the
// capture dialog its picture.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/drawing.h"

namespace ridgekit::ui {

class FramePreview {
 public:
  FramePreview() = default;
  ~FramePreview();
  FramePreview(const FramePreview&) = delete;
  FramePreview& operator=(const FramePreview&) = delete;

  // Frees the pixels, the header and the palette: nothing is drawn until the next Setup.
  void ResetPreview();
  // Frees everything, then prepares for frames of width x height: the header with
  // its colour table and the logical palette. Sizes below 0 count as 0.
  void Setup(int32_t width, int32_t height);
  // Replaces the pixels with the frame (height rows of width bytes, top row
  // first): bitmap row i from the bottom holds the first `stride` bytes of frame
  // row height - 1 - i. Does nothing before Setup or for a null frame.
  void SetFrame(const uint8_t* frame);
  // Stretches the whole bitmap onto the rectangle (nullptr: the window's client
  // rectangle) of `window`; without a palette nothing is drawn.
  void DrawToWindow(const platform::DrawRect* rect);
  // The same into the given context, which is neither fetched nor released here.
  void DrawToContext(platform::DrawingContext context, const platform::DrawRect* rect);

  // The window DrawToWindow draws into; set by the owner before drawing.
  platform::WindowHandle window = nullptr;

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int32_t stride() const { return stride_; }
  // nullptr before Setup and after ResetPreview.
  const platform::BitmapInfo256* header() const { return header_.get(); }
  const std::vector<uint8_t>& pixels() const { return pixels_; }
  platform::PaletteHandle palette() const { return palette_; }
  // The entries the palette was made from (valid while palette() is set).
  const platform::LogPalette256* paletteEntries() const { return paletteEntries_.get(); }

 private:
  std::unique_ptr<platform::BitmapInfo256> header_;
  std::vector<uint8_t> pixels_;
  platform::PaletteHandle palette_ = nullptr;
  std::unique_ptr<platform::LogPalette256> paletteEntries_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t stride_ = 0;
};

}  // namespace ridgekit::ui
