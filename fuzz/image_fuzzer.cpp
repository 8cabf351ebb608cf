// Image files by content: input that begins with "BM" is read as a BMP file,
// anything else as a PNG file, through the readers the library and the
// command use.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/error_registry.h"
#include "fuzz/fuzz_file.h"
#include "imagefile/grey_image.h"
#include "imagefile/image_file.h"

namespace fz = ridgekit::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const bool bmp = size >= 2 && data[0] == 'B' && data[1] == 'M';
  static const std::string bmpPath = fz::scratchPath(".bmp");
  static const std::string pngPath = fz::scratchPath(".png");
  const std::string& path = bmp ? bmpPath : pngPath;
  if (!fz::writeScratch(path, data, size)) return 0;
  ridgekit::imagefile::GreyImage image;
  if (ridgekit::imagefile::loadGreyImage(path, image)) {
    // What the reader hands out must be as large as it says.
    if (image.pixels.size() != static_cast<std::size_t>(image.rows) * static_cast<std::size_t>(image.cols)) {
      __builtin_trap();
    }
  }
  ridgekit::base::clearError();
  return 0;
}
