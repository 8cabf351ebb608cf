// 8-bit grey images as PNG files, through libpng. Outcomes go to the error
// registry: on failure a code is raised and the call returns; on success
// nothing is raised. Each call has its own error-recovery point, so PNG calls
// on different threads do not interfere (the error registry itself is still
// one per process).
#pragma once

#include <cstdint>

#include "imagefile/image_palette.h"

namespace ridgekit::imagefile {

// Writes `pixels` (height rows of width bytes, top row first) as an 8-bit
// greyscale, non-interlaced PNG with libpng's default compression. The
// caller's buffer is only read. The file appears complete or not at all.
void writePngFile(const char* name, const uint8_t* pixels, int32_t height, int32_t width);

// Reads an 8-bit greyscale or palette PNG, interlaced or not. A palette
// image yields its index bytes: the palette is not applied. `pixels` is set
// to null first and receives a new buffer from std::malloc (release it with
// std::free) only on success; `height` and `width` receive the header's sizes
// as soon as the header is read (also when the file is then refused).
void readPngFile(const char* name, uint8_t** pixels, int32_t* height, int32_t* width);

// The same, with the palette of a palette image (empty for a grey one).
void readPngFileWithPalette(const char* name, uint8_t** pixels, int32_t* height, int32_t* width, ImagePalette* palette);

// Reads and checks only the header chunk (and that the file could hold the
// image data it promises), setting `height` and `width`; nothing is inflated.
void readPngHeader(const char* name, int32_t* height, int32_t* width);

// libpng's warnings go to the log's image category (RIDGEKIT_LOG=image:warn),
// never straight to the standard error stream. Reading refuses, with code 9
// and the reason beside the file name, an empty file, one shorter than the
// signature, and a header that promises more image data than the file's size
// could inflate to (a decompression bomb); a file cut short inside its image
// data fails with code 6 and libpng's message that it ended early.

}  // namespace ridgekit::imagefile
