#include "platform/rgb_surface.h"

#include <algorithm>

namespace ridgekit::platform {

RgbSurface::RgbSurface(int32_t width, int32_t height, Rgb fill) { resize(width, height, fill); }

void RgbSurface::resize(int32_t width, int32_t height, Rgb colour) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  bytes_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 3, 0);
  fill(colour);
}

void RgbSurface::fill(Rgb colour) {
  for (std::size_t i = 0; i + 2 < bytes_.size(); i += 3) {
    bytes_[i] = colour.red;
    bytes_[i + 1] = colour.green;
    bytes_[i + 2] = colour.blue;
  }
}

Rgb RgbSurface::pixel(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
  const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 3;
  return {bytes_[at], bytes_[at + 1], bytes_[at + 2]};
}

void RgbSurface::setPixel(int32_t x, int32_t y, Rgb colour) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 3;
  bytes_[at] = colour.red;
  bytes_[at + 1] = colour.green;
  bytes_[at + 2] = colour.blue;
}

}  // namespace ridgekit::platform
