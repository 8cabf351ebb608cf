#include "platform/system_clock.h"

#include "platform/win32/windows_api.h"

namespace ridgekit::platform {

// The 64-bit tick count never wraps; tickCount() cuts it to the 32 bits hosts know.
uint64_t systemMonotonicMs() { return ::GetTickCount64(); }

void systemSleepMs(uint32_t ms) { ::Sleep(ms); }

}  // namespace ridgekit::platform
