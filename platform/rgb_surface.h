// An in-memory RGB picture: 3 bytes per pixel (red, green, blue), rows top row
// first with nothing between them. What a drawing context draws into when the
// host has no window system of ours, and what tests look at.
#pragma once

#include <cstdint>
#include <vector>

namespace ridgekit::platform {

struct Rgb {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  bool operator==(const Rgb&) const = default;
};

class RgbSurface {
 public:
  // Sizes below 0 count as 0; every pixel starts as `fill`.
  RgbSurface(int32_t width, int32_t height, Rgb fill = {});

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  // Changes the size; every pixel becomes `fill`.
  void resize(int32_t width, int32_t height, Rgb fill = {});
  void fill(Rgb colour);
  Rgb pixel(int32_t x, int32_t y) const;
  void setPixel(int32_t x, int32_t y, Rgb colour);
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  uint8_t* row(int32_t y) { return bytes_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) * 3; }

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::vector<uint8_t> bytes_;
};

}  // namespace ridgekit::platform
