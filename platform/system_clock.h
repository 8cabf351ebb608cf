// The operating system's monotonic clock and sleep, under the replaceable time
// source of platform/clock.h. One implementation per platform.
#pragma once

#include <cstdint>

namespace ridgekit::platform {

// Milliseconds since an arbitrary fixed start; never goes backwards.
uint64_t systemMonotonicMs();
void systemSleepMs(uint32_t ms);

}  // namespace ridgekit::platform
