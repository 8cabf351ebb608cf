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
  namespace img = ridgekit::imagefile;
  img::GreyImage image;
  const bool read = img::loadGreyImage(path, image);
  ridgekit::base::clearError();
  int32_t rows = 0, cols = 0;
  const bool sized = img::readImageSize(path, rows, cols);
  ridgekit::base::clearError();
  img::GreyImage seen;
  const bool mapped = img::loadGreyImage(path, seen, img::PaletteUse::kGreyLevels);
  ridgekit::base::clearError();
  if (read) {
    // What the reader hands out is as large as it says, the header read
    // agrees with it, and the grey levels read as far as the indices do.
    if (image.pixels.size() != static_cast<std::size_t>(image.rows) * static_cast<std::size_t>(image.cols) || !sized ||
        rows != image.rows || cols != image.cols || !mapped || seen.pixels.size() != image.pixels.size()) {
      __builtin_trap();
    }
  }
  return 0;
}
