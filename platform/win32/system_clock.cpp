#include "platform/system_clock.h"

#include "platform/win32/windows_api.h"

namespace ridgekit::platform {

// The performance counter rather than the tick count: the tick count moves in
// steps of 10 to 16 ms, so a short sleep could show no time passing at all.
uint64_t systemMonotonicMs() {
  static const uint64_t frequency = [] {
    LARGE_INTEGER f;
    ::QueryPerformanceFrequency(&f);  // never fails on the systems the library runs on
    return static_cast<uint64_t>(f.QuadPart);
  }();
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  const auto ticks = static_cast<uint64_t>(now.QuadPart);
  // Whole seconds and the rest apart, so the product cannot overflow.
  return ticks / frequency * 1000u + ticks % frequency * 1000u / frequency;
}

void systemSleepMs(uint32_t ms) { ::Sleep(ms); }

}  // namespace ridgekit::platform
