/* Host functions of the scoring face's last-error registry.
 *
 * Every scoring, model-file and image-file operation reports failure by
 * leaving an error pending here. While one is pending, the entry operations
 * refuse to start; a host fetches and clears it with printError,
 * printErrorBody or takeErrorText. */
#ifndef RIDGEKIT_ERRORS_H
#define RIDGEKIT_ERRORS_H

#include <stdint.h>

#include "ridgekit/export.h"

RIDGEKIT_EXTERN_C_BEGIN

/* Size of the buffer that takeErrorText fills, terminator included. */
#define RIDGEKIT_ERROR_TEXT_SIZE 1024

/* Code of an image that holds no fingerprint to score (blank, noise, stripes,
 * a smooth gradient): not an attack, and never scored live. */
#define RIDGEKIT_ERROR_NO_FINGERPRINT 30

/* The pending code, 0 when none; does not clear it. */
RIDGEKIT_API int32_t RIDGEKIT_CALL lastErrorCode(void);
/* Writes the pending message to stderr, clears it and returns its code (0: nothing pending). */
RIDGEKIT_API int32_t RIDGEKIT_CALL printError(void);
/* Like printError, without the five-character prefix. */
RIDGEKIT_API int32_t RIDGEKIT_CALL printErrorBody(void);
/* Formats the pending message into buffer (RIDGEKIT_ERROR_TEXT_SIZE bytes) and clears it;
 * leaves the buffer untouched when nothing is pending. */
RIDGEKIT_API void RIDGEKIT_CALL takeErrorText(char* buffer);
/* The message template of a code, or NULL when the code has none. */
RIDGEKIT_API const char* RIDGEKIT_CALL errorTemplate(int32_t code);

RIDGEKIT_EXTERN_C_END

#endif
