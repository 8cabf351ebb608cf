#include "platform/system_window.h"

#include "platform/win32/windows_api.h"

namespace ridgekit::platform {

// Queued on the window's thread; never waits for the window to handle it.
bool systemPostMessage(WindowHandle window, uint32_t message, uintptr_t first, uintptr_t second) {
  return ::PostMessageA(static_cast<HWND>(window), message, static_cast<WPARAM>(first), static_cast<LPARAM>(second)) !=
         FALSE;
}

}  // namespace ridgekit::platform
