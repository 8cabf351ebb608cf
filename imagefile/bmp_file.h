// 8-bit grey images as uncompressed Windows bitmap files with a 256-entry
// grey palette. Outcomes go to the error registry: on failure a code is
// raised and the call returns; on success nothing is raised.
#pragma once

#include <cstdint>

#include "imagefile/image_palette.h"

namespace ridgekit::imagefile {

// Size of the two headers and the palette that precede the pixel rows.
inline constexpr int32_t kBmpPixelOffset = 1078;

// Writes `pixels` (height rows of width bytes, top row first) as a bottom-up
// BMP. The caller's buffer is only read. The file appears complete or not at
// all: it is written beside the target and renamed over it at the end.
void writeBmpFile(const char* name, const uint8_t* pixels, int32_t height, int32_t width);

// Reads an 8-bit, uncompressed, single-plane BMP (bottom-up or top-down).
// The pixel bytes are taken as grey levels: the palette is not applied.
// `height` and `width` receive the header's sizes as soon as the headers are
// read (also when the file is then refused); `pixels` receives a new buffer
// from std::malloc (release it with std::free) only on success.
void readBmpFile(const char* name, uint8_t** pixels, int32_t* height, int32_t* width);

// The same, with the file's palette (empty when it has none) into `palette`.
void readBmpFileWithPalette(const char* name, uint8_t** pixels, int32_t* height, int32_t* width, ImagePalette* palette);

// Reads and checks only the headers (also that the rows they describe fit the
// file), setting `height` and `width`; the pixels are not read.
void readBmpHeader(const char* name, int32_t* height, int32_t* width);

// Pixel data offsets below 54 (inside the two headers) are refused with code
// 14: header bytes would be read as pixels.

}  // namespace ridgekit::imagefile
