#include "platform/event.h"

#include <new>

#include "platform/win32/windows_api.h"

namespace ridgekit::platform {

AutoResetEvent::AutoResetEvent(bool initiallySet)
    : handle_(::CreateEventA(nullptr, FALSE, initiallySet ? TRUE : FALSE, nullptr)) {
  // Without an event no wait could ever end; treat it as the allocation failure it is.
  if (handle_ == nullptr) throw std::bad_alloc();
}

AutoResetEvent::~AutoResetEvent() { ::CloseHandle(handle_); }

void AutoResetEvent::set() { ::SetEvent(handle_); }

void AutoResetEvent::reset() { ::ResetEvent(handle_); }

bool AutoResetEvent::wait(uint32_t timeoutMs) {
  const DWORD limit = timeoutMs == kWaitForever ? INFINITE : static_cast<DWORD>(timeoutMs);
  return ::WaitForSingleObject(handle_, limit) == WAIT_OBJECT_0;
}

}  // namespace ridgekit::platform
