/*
 * Chooses the BMP or PNG reader or writer from a file name's extension and moves pixels between
 * the readers' malloc'd buffers and GreyImage. The load, size, save and C read/write calls return
 * at once while the registry holds an error. After calling a reader or writer they judge success
 * only by whether it raised one, so outcomes travel through the registry rather than return
 * values. loadGreyImage can also turn palette indices into grey levels through greyPaletteMap.
 */
#include "imagefile/image_file.h"

#include <array>
#include <cstdlib>
#include <utility>

#include "base/error_registry.h"
#include "imagefile/bmp_file.h"
#include "imagefile/png_file.h"
#include "ridgekit/imagefile.h"

namespace ridgekit::imagefile {
namespace {

// Matches everything from `from` to the end against a lowercase pattern; only ASCII capitals are
// folded and extra trailing characters fail, so ".bmpx" is not ".bmp".
bool equalsIgnoringCase(const std::string& text, std::size_t from, const char* lower) {
  std::size_t i = 0;
  for (; lower[i] != '\0'; ++i) {
    if (from + i >= text.size()) return false;
    char c = text[from + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return from + i == text.size();
}

// Refuses missing arguments of the C interface with code 25.
bool present(const void* argument, const char* argumentName) {
  if (argument != nullptr) return true;
  base::raiseError(base::kBadArgument, argumentName);
  return false;
}

}  // namespace

ImageFormat imageFormatOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = path.find_last_of('.');
  // Covers no dot in the last component and a leading one: in "dir.v/img" the last dot lies before
  // the slash, giving kUnknown.
  if (dot == std::string::npos || dot <= nameStart) return ImageFormat::kUnknown;
  if (equalsIgnoringCase(path, dot, ".bmp")) return ImageFormat::kBmp;
  if (equalsIgnoringCase(path, dot, ".png")) return ImageFormat::kPng;
  return ImageFormat::kUnknown;
}

// The map starts as identity, so indices beyond the palette keep their value. Returns true only
// when every entry is grey and one differs from its index: entries (0,0,0) and (255,255,255) give
// map[1] = 255. A colour entry returns false at once, leaving the map partly filled but unused.
bool greyPaletteMap(const ImagePalette& palette, std::array<uint8_t, 256>& map) {
  bool identity = true;
  for (std::size_t i = 0; i < map.size(); ++i) map[i] = static_cast<uint8_t>(i);
  for (std::size_t i = 0; i < palette.entries.size() && i < map.size(); ++i) {
    const auto& [red, green, blue] = palette.entries[i];
    if (red != green || green != blue) return false;
    map[i] = red;
    identity = identity && red == i;
  }
  return !identity;
}

bool loadGreyImage(const std::string& path, GreyImage& out, PaletteUse use) {
  if (base::currentError() != 0) return false;
  uint8_t* pixels = nullptr;
  int32_t rows = 0;
  int32_t columns = 0;
  ImagePalette palette;
  switch (imageFormatOf(path)) {
    case ImageFormat::kBmp:
      readBmpFileWithPalette(path.c_str(), &pixels, &rows, &columns, &palette);
      break;
    case ImageFormat::kPng:
      readPngFileWithPalette(path.c_str(), &pixels, &rows, &columns, &palette);
      break;
    case ImageFormat::kUnknown:
      base::raiseError(base::kImageExtension, path);
      break;
  }
  // The readers report failure only through the registry, so this check, not the output pointer,
  // decides success.
  if (base::currentError() != 0) return false;
  GreyImage image;
  image.rows = rows;
  image.cols = columns;
  image.pixels.assign(pixels, pixels + static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
  std::free(pixels);
  std::array<uint8_t, 256> map{};
  if (use == PaletteUse::kGreyLevels && greyPaletteMap(palette, map)) {
    for (uint8_t& p : image.pixels) p = map[p];
  }
  // `out` is assigned only after every step has succeeded, so a failed load leaves it unchanged.
  out = std::move(image);
  return true;
}

bool readImageSize(const std::string& path, int32_t& rows, int32_t& columns) {
  if (base::currentError() != 0) return false;
  int32_t r = 0;
  int32_t c = 0;
  switch (imageFormatOf(path)) {
    case ImageFormat::kBmp:
      readBmpHeader(path.c_str(), &r, &c);
      break;
    case ImageFormat::kPng:
      readPngHeader(path.c_str(), &r, &c);
      break;
    case ImageFormat::kUnknown:
      base::raiseError(base::kImageExtension, path);
      break;
  }
  if (base::currentError() != 0) return false;
  rows = r;
  columns = c;
  return true;
}

bool saveGreyImage(const std::string& path, const GreyImage& image) {
  if (base::currentError() != 0) return false;
  // Negative sizes count as zero, so a mismatch is refused before the writer could read past the
  // vector.
  const auto expected = static_cast<std::size_t>(image.rows < 0 ? 0 : image.rows) *
                        static_cast<std::size_t>(image.cols < 0 ? 0 : image.cols);
  if (image.pixels.size() != expected) {
    base::raiseError(base::kBadArgument, "image (its pixel count does not match its rows x columns)");
    return false;
  }
  ::writeImageFile(path.c_str(), image.pixels.data(), image.rows, image.cols);
  return base::currentError() == 0;
}

}  // namespace ridgekit::imagefile

using ridgekit::imagefile::ImageFormat;
using ridgekit::imagefile::imageFormatOf;
using ridgekit::imagefile::present;
namespace base = ridgekit::base;

extern "C" {

RIDGEKIT_API void RIDGEKIT_CALL readImageFile(const char* name, uint8_t** pixels, int32_t* rows, int32_t* columns) {
  if (base::currentError() != 0) return;
  // The first missing pointer stops the checks, raising code 25 with that argument's name.
  if (!present(name, "name (no file name given)") || !present(pixels, "pixels (no place for the image buffer)") ||
      !present(rows, "rows (no place for the row count)") ||
      !present(columns, "columns (no place for the column count)")) {
    return;
  }
  switch (imageFormatOf(name)) {
    case ImageFormat::kBmp:
      ridgekit::imagefile::readBmpFile(name, pixels, rows, columns);
      break;
    case ImageFormat::kPng:
      ridgekit::imagefile::readPngFile(name, pixels, rows, columns);
      break;
    case ImageFormat::kUnknown:
      base::raiseError(base::kImageExtension, name);
      break;
  }
}

RIDGEKIT_API void RIDGEKIT_CALL writeImageFile(const char* name, const uint8_t* pixels, int32_t rows, int32_t columns) {
  if (base::currentError() != 0) return;
  // Only the name is checked here; pixels and sizes are left to the format writers.
  if (!present(name, "name (no file name given)")) return;
  switch (imageFormatOf(name)) {
    case ImageFormat::kBmp:
      ridgekit::imagefile::writeBmpFile(name, pixels, rows, columns);
      break;
    case ImageFormat::kPng:
      ridgekit::imagefile::writePngFile(name, pixels, rows, columns);
      break;
    case ImageFormat::kUnknown:
      base::raiseError(base::kImageExtension, name);
      break;
  }
}

// Frees a buffer handed out by readImageFile; std::free accepts null.
RIDGEKIT_API void RIDGEKIT_CALL releaseImageBuffer(uint8_t* pixels) { std::free(pixels); }

}  // extern "C"
