/* A test-only entry point of the Windows DLL build: it attaches simulated readers
 * inside ridgekit.dll, so that a host program (tools/win32_host/host.c) can
 * enumerate, open and capture without hardware. Hosts in the field never call it. */
#ifndef RIDGEKIT_WIN32_SIM_HOOK_H
#define RIDGEKIT_WIN32_SIM_HOOK_H

#include <stdint.h>

#include "ridgekit/export.h"

RIDGEKIT_EXTERN_C_BEGIN

/* Attaches count simulated readers (0 to 10) at transport indices 0 .. count-1,
 * each with a finger lying on it, and unplugs every other simulated reader;
 * 0 unplugs them all. While readers are attached, the library's clock is a
 * simulated one that moves only as the readers take their frames. Returns the number attached, or -1 for a count out of
 * range. */
RIDGEKIT_API int32_t RIDGEKIT_CALL AttachSimulatedReaders(int32_t count);

RIDGEKIT_EXTERN_C_END

#endif
