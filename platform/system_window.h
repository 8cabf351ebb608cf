// The operating system's own posting of a window message, used when the host
// installed no message sink (platform/window_message.h). One implementation per platform.
#pragma once

#include <cstdint>

#include "platform/window_message.h"

namespace ridgekit::platform {

// False when the system has no windows of its own or the post failed.
bool systemPostMessage(WindowHandle window, uint32_t message, uintptr_t first, uintptr_t second);

}  // namespace ridgekit::platform
