// An 8-bit grey image: one byte per pixel, row-major, top row first, no row
// padding. Sizes travel as rows (height) first, then columns (width).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ridgekit::imagefile {

struct GreyImage {
  int32_t rows = 0;
  int32_t cols = 0;
  std::vector<uint8_t> pixels;

  GreyImage() = default;
  GreyImage(int32_t r, int32_t c, uint8_t fill = 0)
      : rows(r), cols(c), pixels(static_cast<std::size_t>(r) * static_cast<std::size_t>(c), fill) {}

  uint8_t& at(int32_t r, int32_t c) {
    return pixels[static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(c)];
  }
  uint8_t at(int32_t r, int32_t c) const {
    return pixels[static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(c)];
  }
  bool empty() const { return pixels.empty(); }
};

}  // namespace ridgekit::imagefile
