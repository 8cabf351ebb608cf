// 8-bit grey images as PNG files, through libpng. Outcomes go to the error
// registry: on failure a code is raised and the call returns; on success
// nothing is raised. Each call has its own error-recovery point, so PNG calls
// on different threads do not interfere (the error registry itself is still
// one per process).
#pragma once

#include <cstdint>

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

}  // namespace ridgekit::imagefile
