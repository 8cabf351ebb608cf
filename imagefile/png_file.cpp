#include "imagefile/png_file.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "base/atomic_file.h"
#include "base/error_registry.h"
#include "base/image_limits.h"
#include "base/log.h"
#include "imagefile/file_stream.h"

namespace ridgekit::imagefile {
namespace {

constexpr std::size_t kSignatureSize = 8;
constexpr char kNoPngSignature[] = "the file does not begin with the PNG signature";
// Deflate cannot expand data by more than 1032 times, so image data of N
// bytes needs a file of at least N / 1032 bytes. Refusing a header that asks
// for more keeps a short lying file from causing a large allocation.
constexpr int64_t kMaxDeflateRatio = 1032;

// The error-recovery point of one PNG call. libpng hands it back to the error
// handler as its error pointer, so every call has its own and calls on
// different threads never jump into each other.
struct PngRecovery {
  std::jmp_buf point;
  const char* name = "";  // the file, for the log
};

// libpng's error function: records the message and jumps back to the call's
// recovery point; it never returns to libpng.
[[noreturn]] void onPngError(png_structp png, png_const_charp message) {
  base::raiseError(base::kPngLibrary, message != nullptr ? message : "unknown libpng error");
  auto* recovery = static_cast<PngRecovery*>(png_get_error_ptr(png));
  std::longjmp(recovery->point, 1);
}

// libpng's warning function: the warning goes to the log (image category,
// quiet unless switched on), never straight to the standard error stream,
// where it would precede a real error or stand alone after a success.
void onPngWarning(png_structp png, png_const_charp message) {
  const auto* recovery = static_cast<const PngRecovery*>(png_get_error_ptr(png));
  RIDGEKIT_LOG(Image, Warn, "%s: libpng: %s", recovery != nullptr ? recovery->name : "",
               message != nullptr ? message : "(no message)");
}

// libpng's read function over a C stream: a short read says whether the file
// ended early or the read itself failed (libpng's own says "Read Error").
void readFromStream(png_structp png, png_bytep data, std::size_t length) {
  auto* file = static_cast<std::FILE*>(png_get_io_ptr(png));
  if (std::fread(data, 1, length, file) != length) {
    png_error(png, std::ferror(file) != 0 ? "reading the file failed" : "the file ends early (it is cut short)");
  }
}

// Code 9 with the file name and why (the name alone when memory is short:
// nothing may throw through the C interface).
void cannotRead(const char* name, const char* why) {
  try {
    base::raiseError(base::kReadFile, std::string(name) + " (" + why + ")");
  } catch (const std::bad_alloc&) {
    base::raiseError(base::kReadFile, name);
  }
}

// Arms the recovery point and runs one libpng step. Returns false when libpng
// reported an error (already raised by onPngError). Every object the step
// touches lives outside this frame, and nothing jumped over has a destructor,
// so the jump leaves no state behind.
template <typename Step>
bool guarded(PngRecovery& recovery, const Step& step) {
  if (setjmp(recovery.point) != 0) return false;
  step();
  return true;
}

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

// Destroys the read structures when the call ends, however it ends.
struct ReadStructs {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ReadStructs() = default;
  ReadStructs(const ReadStructs&) = delete;
  ReadStructs& operator=(const ReadStructs&) = delete;
  ~ReadStructs() {
    if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
  }
};

struct WriteStructs {
  png_structp png = nullptr;
  png_infop info = nullptr;
  WriteStructs() = default;
  WriteStructs(const WriteStructs&) = delete;
  WriteStructs& operator=(const WriteStructs&) = delete;
  ~WriteStructs() {
    if (png != nullptr) png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
  }
};

// Row pointers into a buffer of `rows` rows of `columns` bytes.
std::unique_ptr<png_bytep[]> rowPointers(uint8_t* pixels, int32_t rows, int32_t columns) {
  std::unique_ptr<png_bytep[]> list(new (std::nothrow) png_bytep[static_cast<std::size_t>(rows)]);
  if (list) {
    for (int32_t i = 0; i < rows; ++i) {
      list[static_cast<std::size_t>(i)] = pixels + static_cast<std::size_t>(i) * static_cast<std::size_t>(columns);
    }
  }
  return list;
}

}  // namespace

void writePngFile(const char* name, const uint8_t* pixels, int32_t height, int32_t width) {
  if (!base::checkImageArguments(pixels, height, width)) return;
  base::AtomicFile out(name);
  if (!out.open()) {
    base::raiseError(base::kOpenFile, name);
    return;
  }
  PngRecovery recovery;
  recovery.name = name;
  WriteStructs s;
  s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &recovery, onPngError, onPngWarning);
  if (s.png == nullptr) {
    base::raiseError(base::kOutOfMemory);
    return;
  }
  s.info = png_create_info_struct(s.png);
  if (s.info == nullptr) {
    base::raiseError(base::kOutOfMemory);
    return;
  }
  std::FILE* file = out.stream();
  if (!guarded(recovery, [&] {
        png_init_io(s.png, file);
        png_set_IHDR(s.png, s.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
      })) {
    return;
  }
  // libpng takes non-const row pointers; with no transform it only reads them.
  const auto rows = rowPointers(const_cast<uint8_t*>(pixels), height, width);
  if (!rows) {
    base::raiseError(base::kOutOfMemory);
    return;
  }
  if (!guarded(recovery, [&] {
        png_set_rows(s.png, s.info, rows.get());
        png_write_png(s.png, s.info, PNG_TRANSFORM_IDENTITY, nullptr);
      })) {
    return;
  }
  if (!out.commit()) base::raiseError(base::kWriteFile, name);
}

namespace {

// Reads the header (pixels null: nothing more), or the whole image, and the
// palette of a palette image when asked.
void readPng(const char* name, uint8_t** pixels, int32_t* height, int32_t* width, ImagePalette* palette) {
  if (pixels != nullptr) *pixels = nullptr;
  if (palette != nullptr) palette->entries.clear();
  ReadStream file = openReadStream(name);
  if (!file) return;
  png_byte signature[kSignatureSize];
  const std::size_t got = std::fread(signature, 1, kSignatureSize, file.get());
  if (got != kSignatureSize) {
    if (std::ferror(file.get()) != 0) {
      cannotRead(name, "reading its first bytes failed");
    } else {
      cannotRead(name, got == 0 ? "the file is empty" : "the file is shorter than the 8-byte PNG signature");
    }
    return;
  }
  if (png_sig_cmp(signature, 0, kSignatureSize) != 0) {
    base::raiseError(base::kImageSignature, kNoPngSignature);
    return;
  }
  const int64_t fileSize = streamSize(file.get());
  PngRecovery recovery;
  recovery.name = name;
  ReadStructs s;
  s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &recovery, onPngError, onPngWarning);
  if (s.png == nullptr) {
    base::raiseError(base::kReadFile, name);
    return;
  }
  s.info = png_create_info_struct(s.png);
  if (s.info == nullptr) {
    base::raiseError(base::kOutOfMemory);
    return;
  }
  if (!guarded(recovery, [&] {
        png_set_read_fn(s.png, file.get(), readFromStream);
        png_set_sig_bytes(s.png, static_cast<int>(kSignatureSize));
        png_read_info(s.png, s.info);
      })) {
    return;
  }
  // libpng refuses sides above 2^31 - 1 (and above its own user limit), so
  // both fit a signed 32-bit value.
  const png_uint_32 columns = png_get_image_width(s.png, s.info);
  const png_uint_32 rows = png_get_image_height(s.png, s.info);
  *width = static_cast<int32_t>(columns);
  *height = static_cast<int32_t>(rows);
  const int bitDepth = png_get_bit_depth(s.png, s.info);
  if (bitDepth != 8) {
    base::raiseError(base::kBitDepth, static_cast<int32_t>(bitDepth));
    return;
  }
  const int colourType = png_get_color_type(s.png, s.info);
  if (colourType != PNG_COLOR_TYPE_GRAY && colourType != PNG_COLOR_TYPE_PALETTE) {
    base::raiseError(base::kColourType, static_cast<int32_t>(colourType));
    return;
  }
  if (!base::checkSidesWithinLimit(rows, columns)) return;
  // Image data is width bytes plus one filter byte per row.
  const int64_t dataSize = static_cast<int64_t>(rows) * (static_cast<int64_t>(columns) + 1);
  if (fileSize >= 0 && dataSize / kMaxDeflateRatio > fileSize) {
    char why[160];
    (void)std::snprintf(why, sizeof why,
                        "its header promises %u x %u pixels, more than a file of %lld bytes can inflate to",
                        static_cast<unsigned>(columns), static_cast<unsigned>(rows), static_cast<long long>(fileSize));
    cannotRead(name, why);
    return;
  }
  if (pixels == nullptr) return;  // the header was all that was asked for
  if (palette != nullptr && colourType == PNG_COLOR_TYPE_PALETTE) {
    png_colorp entries = nullptr;
    int count = 0;
    if (png_get_PLTE(s.png, s.info, &entries, &count) != 0 && entries != nullptr) {
      for (int i = 0; i < count && i < 256; ++i) {
        palette->entries.push_back({entries[i].red, entries[i].green, entries[i].blue});
      }
    }
  }
  // Asking for de-interlacing before the update spares libpng's warning that
  // it had to turn it on itself; non-interlaced files are unaffected.
  if (!guarded(recovery, [&] {
        png_set_interlace_handling(s.png);
        png_read_update_info(s.png, s.info);
      })) {
    return;
  }
  std::unique_ptr<uint8_t, FreeDeleter> buffer(
      static_cast<uint8_t*>(std::malloc(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns))));
  if (!buffer) {
    base::raiseError(base::kOutOfMemory);
    return;
  }
  const auto rowList = rowPointers(buffer.get(), *height, *width);
  if (!rowList) {
    base::raiseError(base::kOutOfMemory);
    return;
  }
  if (!guarded(recovery, [&] {
        png_read_image(s.png, rowList.get());
        png_read_end(s.png, s.info);
      })) {
    return;
  }
  *pixels = buffer.release();
}

}  // namespace

void readPngFile(const char* name, uint8_t** pixels, int32_t* height, int32_t* width) {
  readPng(name, pixels, height, width, nullptr);
}

void readPngFileWithPalette(const char* name, uint8_t** pixels, int32_t* height, int32_t* width,
                            ImagePalette* palette) {
  readPng(name, pixels, height, width, palette);
}

void readPngHeader(const char* name, int32_t* height, int32_t* width) {
  readPng(name, nullptr, height, width, nullptr);
}

}  // namespace ridgekit::imagefile
