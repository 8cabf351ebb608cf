/* The key and check value under which model files are enciphered.
 *
 * The library starts with its built-in pair, so model files written with the
 * default read back everywhere. A host that wants its models readable only
 * by itself sets its own pair before loading or writing model files; files
 * made under another pair are then refused as invalid content (code 5).
 * The library never prints or logs the key. */
#ifndef RIDGEKIT_MODEL_KEY_H
#define RIDGEKIT_MODEL_KEY_H

#include <stdint.h>

#include "ridgekit/export.h"

RIDGEKIT_EXTERN_C_BEGIN

/* Sets the pair used from now on: key is 32 bytes, check 16 bytes; both are
 * copied. Returns 0, or -1 (nothing changed) when either pointer is NULL. */
RIDGEKIT_API int32_t RIDGEKIT_CALL setModelFileKey(const uint8_t* key, const uint8_t* check);
/* Returns to the library's built-in pair. */
RIDGEKIT_API void RIDGEKIT_CALL resetModelFileKey(void);

RIDGEKIT_EXTERN_C_END

#endif
