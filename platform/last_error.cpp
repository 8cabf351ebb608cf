/*
 * Keeps the last error per thread, so threads never see each other's value.
 */
#include "platform/last_error.h"

namespace ridgekit::platform {
namespace {
thread_local uint32_t tLastError = kErrorNone;
}

uint32_t lastError() { return tLastError; }
void setLastError(uint32_t value) { tLastError = value; }

}  // namespace ridgekit::platform
