/* Reading and writing 8-bit grey images as BMP or PNG files.
 *
 * The format follows the file name's extension, ".bmp" or ".png" in any
 * letter case. An image is rows x columns bytes, one byte per pixel, top row
 * first, with nothing between rows; sizes go rows (height) first.
 *
 * Outcomes go to the error registry of ridgekit/errors.h: after a call, test
 * lastErrorCode() (0: success) and report a failure with printError,
 * printErrorBody or takeErrorText. While an error is pending these functions
 * do nothing, so a failure is never overwritten before it was reported. */
#ifndef RIDGEKIT_IMAGEFILE_H
#define RIDGEKIT_IMAGEFILE_H

#include <stdint.h>

#include "ridgekit/export.h"

RIDGEKIT_EXTERN_C_BEGIN

/* Largest width and height that the image files accept. */
#define RIDGEKIT_MAX_IMAGE_SIDE 16384

/* Reads an 8-bit BMP (uncompressed, one plane) or an 8-bit greyscale or
 * palette PNG. Palette images yield their index bytes; the palette is not
 * applied. On success *pixels receives a new buffer of rows x columns bytes,
 * which the caller releases with releaseImageBuffer. rows and columns receive
 * the file header's sizes as soon as the header is read, also when the file is
 * then refused. On failure *pixels holds no buffer to release: a PNG read sets
 * it to NULL, a BMP read leaves it as it was. */
RIDGEKIT_API void RIDGEKIT_CALL readImageFile(const char* name, uint8_t** pixels, int32_t* rows, int32_t* columns);

/* Writes rows x columns bytes from pixels (only read) as an 8-bit grey BMP or
 * PNG. The file is written beside the target and renamed over it when
 * complete, so a failed write leaves any former file as it was. */
RIDGEKIT_API void RIDGEKIT_CALL writeImageFile(const char* name, const uint8_t* pixels, int32_t rows, int32_t columns);

/* Releases a buffer delivered by readImageFile; NULL is allowed. */
RIDGEKIT_API void RIDGEKIT_CALL releaseImageBuffer(uint8_t* pixels);

RIDGEKIT_EXTERN_C_END

#endif
