#include "platform/system_window.h"

namespace ridgekit::platform {

// No window system of ours here: messages reach a host only through its sink.
bool systemPostMessage(WindowHandle, uint32_t, uintptr_t, uintptr_t) { return false; }

}  // namespace ridgekit::platform
