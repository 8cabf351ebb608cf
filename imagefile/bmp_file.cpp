#include "imagefile/bmp_file.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/byte_order.h"
#include "base/error_registry.h"
#include "base/image_limits.h"
#include "imagefile/file_stream.h"

namespace ridgekit::imagefile {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::size_t kPaletteSize = 1024;
static_assert(kFileHeaderSize + kInfoHeaderSize + kPaletteSize == kBmpPixelOffset);
constexpr uint16_t kBmpType = 0x4D42;  // "BM" read as a little-endian 16-bit value
constexpr char kNoBmpSignature[] = "the file does not begin with the BMP signature \"BM\"";
constexpr char kBadBmpSize[] = "the BMP header gives a width or height of 0 or less";
constexpr char kBmpOffsetInHeaders[] = "the BMP pixel data offset points into the file's headers";

// Each stored row is padded with zero bytes to a multiple of 4 bytes.
int64_t paddedRowLength(int64_t width) { return (width + 3) / 4 * 4; }

std::array<uint8_t, kBmpPixelOffset> makeHeaders(int32_t height, int32_t width) {
  std::array<uint8_t, kBmpPixelOffset> h{};
  const auto imageSize = static_cast<uint32_t>(paddedRowLength(width) * height);
  base::ByteWriter out(h);
  // File header.
  out.u16(kBmpType);
  out.u32(static_cast<uint32_t>(kBmpPixelOffset) + imageSize);
  out.u32(0);  // reserved
  out.u32(static_cast<uint32_t>(kBmpPixelOffset));
  // Info header.
  out.u32(static_cast<uint32_t>(kInfoHeaderSize));
  out.i32(width);
  out.i32(height);  // positive: rows stored bottom-up
  out.u16(1);       // planes
  out.u16(8);       // bits per pixel
  out.u32(0);       // uncompressed
  out.u32(imageSize);
  out.u32(0);    // horizontal resolution: not given
  out.u32(0);    // vertical resolution: not given
  out.u32(256);  // colours used
  out.u32(256);  // important colours
  // The grey palette: blue, green, red and a zero byte per entry.
  for (uint32_t i = 0; i < 256; ++i) {
    const auto grey = static_cast<uint8_t>(i);
    out.u8(grey);
    out.u8(grey);
    out.u8(grey);
    out.u8(0);
  }
  return h;
}

}  // namespace

void writeBmpFile(const char* name, const uint8_t* pixels, int32_t height, int32_t width) {
  if (!base::checkImageArguments(pixels, height, width)) return;
  base::AtomicFile out(name);
  if (!out.open()) {
    base::raiseError(base::kOpenFile, name);
    return;
  }
  std::FILE* file = out.stream();
  const auto headers = makeHeaders(height, width);
  bool ok = std::fwrite(headers.data(), 1, headers.size(), file) == headers.size();
  // The rows go out bottom row first, straight from the caller's buffer,
  // which is never modified; each row is followed by its padding.
  const auto rowLength = static_cast<std::size_t>(width);
  const auto padding = static_cast<std::size_t>(paddedRowLength(width)) - rowLength;
  static constexpr uint8_t kZeros[4] = {0, 0, 0, 0};
  for (int32_t r = height - 1; ok && r >= 0; --r) {
    const uint8_t* row = pixels + static_cast<std::size_t>(r) * rowLength;
    ok = std::fwrite(row, 1, rowLength, file) == rowLength &&
         (padding == 0 || std::fwrite(kZeros, 1, padding, file) == padding);
  }
  if (!ok || !out.commit()) base::raiseError(base::kWriteFile, name);
}

namespace {

// Code 9 with the file name and why.
void cannotRead(const char* name, const char* why) {
  // The name alone when memory is short: nothing may throw through the C interface.
  try {
    base::raiseError(base::kReadFile, std::string(name) + " (" + why + ")");
  } catch (const std::bad_alloc&) {
    base::raiseError(base::kReadFile, name);
  }
}

// The palette between the info header and the pixels: `colours used`
// entries of blue, green, red and a spare byte (0 meaning all 256), as far as
// they lie before the pixel data. Left empty when the file has none.
void readBmpPalette(std::FILE* file, uint32_t infoSize, uint32_t coloursUsed, uint32_t pixelOffset,
                    ImagePalette& palette) {
  palette.entries.clear();
  const uint64_t start = kFileHeaderSize + static_cast<uint64_t>(infoSize);
  if (infoSize < kInfoHeaderSize || pixelOffset <= start) return;
  uint64_t count = coloursUsed == 0 || coloursUsed > 256 ? 256 : coloursUsed;
  count = std::min<uint64_t>(count, (pixelOffset - start) / 4);
  std::array<uint8_t, 1024> bytes{};
  if (count == 0 || std::fseek(file, static_cast<long>(start), SEEK_SET) != 0 ||
      std::fread(bytes.data(), 4, static_cast<std::size_t>(count), file) != count) {
    return;  // no palette to read: the pixels are taken as they are
  }
  for (std::size_t i = 0; i < count; ++i) {
    palette.entries.push_back({bytes[4 * i + 2], bytes[4 * i + 1], bytes[4 * i]});
  }
}

// Reads the headers, then (with `pixels`) the pixel rows and (with
// `palette`) the palette; without `pixels` only the headers are read and
// checked, including that the rows they describe fit the file.
void readBmp(const char* name, uint8_t** pixels, int32_t* height, int32_t* width, ImagePalette* palette) {
  if (palette != nullptr) palette->entries.clear();
  ReadStream file = openReadStream(name);
  if (!file) return;
  uint8_t fileHeader[kFileHeaderSize];
  const std::size_t got = std::fread(fileHeader, 1, sizeof fileHeader, file.get());
  if (got != sizeof fileHeader) {
    cannotRead(name,
               got == 0 && std::ferror(file.get()) == 0 ? "the file is empty" : "the file ends inside its headers");
    return;
  }
  base::ByteReader fields(fileHeader, sizeof fileHeader);
  uint16_t type = 0;
  uint32_t pixelOffset = 0;
  fields.u16(type);  // every field lies within the header read above
  fields.skip(8);    // file size and reserved bytes
  fields.u32(pixelOffset);
  if (type != kBmpType) {
    base::raiseError(base::kImageSignature, kNoBmpSignature);
    return;
  }
  uint8_t info[kInfoHeaderSize];
  if (std::fread(info, 1, sizeof info, file.get()) != sizeof info) {
    cannotRead(name, "the file ends inside its headers");
    return;
  }
  base::ByteReader header(info, sizeof info);
  int32_t headerWidth = 0;
  int32_t headerHeight = 0;
  uint16_t planes = 0;
  uint16_t bitsPerPixel = 0;
  uint32_t compression = 0;
  uint32_t infoSize = 0;
  uint32_t coloursUsed = 0;
  header.u32(infoSize);
  header.i32(headerWidth);
  header.i32(headerHeight);
  header.u16(planes);
  header.u16(bitsPerPixel);
  header.u32(compression);
  header.skip(12);  // image size and the two resolutions
  header.u32(coloursUsed);
  // A negative height marks a top-down file; the row count is its magnitude
  // (held in 64 bits: the magnitude of INT32_MIN does not fit in 32).
  const int64_t rows = headerHeight < 0 ? -static_cast<int64_t>(headerHeight) : headerHeight;
  const int64_t columns = headerWidth;
  *height = rows > INT32_MAX ? INT32_MAX : static_cast<int32_t>(rows);
  *width = headerWidth;

  if (bitsPerPixel != 8) {
    base::raiseError(base::kBitDepth, static_cast<int32_t>(bitsPerPixel));
    return;
  }
  if (compression != 0) {
    base::raiseError(base::kBmpCompressed, name);
    return;
  }
  if (planes != 1) {
    base::raiseError(base::kBmpPlanes, name);
    return;
  }
  if (rows < 1 || columns < 1) {
    base::raiseError(base::kImageSignature, kBadBmpSize);
    return;
  }
  if (!base::checkSidesWithinLimit(rows, columns)) return;
  // Pixels never start before the end of the two headers: an offset inside
  // them would hand header bytes out as pixels.
  if (pixelOffset < kFileHeaderSize + kInfoHeaderSize) {
    base::raiseError(base::kImageSignature, kBmpOffsetInHeaders);
    return;
  }

  // Every row must at least start inside the file (the last one may be cut
  // short; its missing pixels stay 0). Checking this before allocating keeps
  // a lying header from asking for more memory than the file could fill.
  const int64_t offset = pixelOffset;
  const int64_t stride = paddedRowLength(columns);
  const int64_t fileSize = streamSize(file.get());
  if (fileSize < 0 || offset + (rows - 1) * stride >= fileSize) {
    cannotRead(name, "the file ends before its last pixel row");
    return;
  }
  if (pixels == nullptr) return;  // the headers were all that was asked for
  if (palette != nullptr) readBmpPalette(file.get(), infoSize, coloursUsed, pixelOffset, *palette);

  const auto rowLength = static_cast<std::size_t>(columns);
  auto* buffer = static_cast<uint8_t*>(std::calloc(static_cast<std::size_t>(rows) * rowLength, 1));
  if (buffer == nullptr) {
    base::raiseError(base::kOutOfMemory);
    return;
  }
  for (int64_t r = 0; r < rows; ++r) {
    // A bottom-up file stores the bottom image row first; a top-down file the top row.
    const int64_t imageRow = headerHeight > 0 ? rows - 1 - r : r;
    uint8_t* target = buffer + static_cast<std::size_t>(imageRow) * rowLength;
    // The offsets were checked against the file size, which fits a long.
    if (std::fseek(file.get(), static_cast<long>(offset + r * stride), SEEK_SET) != 0 ||
        std::fread(target, 1, rowLength, file.get()) == 0) {
      std::free(buffer);
      cannotRead(name, "reading a pixel row failed");
      return;
    }
  }
  if (std::ferror(file.get()) != 0) {
    std::free(buffer);
    cannotRead(name, "reading a pixel row failed");
    return;
  }
  *pixels = buffer;
}

}  // namespace

void readBmpFile(const char* name, uint8_t** pixels, int32_t* height, int32_t* width) {
  readBmp(name, pixels, height, width, nullptr);
}

void readBmpFileWithPalette(const char* name, uint8_t** pixels, int32_t* height, int32_t* width,
                            ImagePalette* palette) {
  readBmp(name, pixels, height, width, palette);
}

void readBmpHeader(const char* name, int32_t* height, int32_t* width) {
  readBmp(name, nullptr, height, width, nullptr);
}

}  // namespace ridgekit::imagefile
