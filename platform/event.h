// Auto-reset event: set() wakes exactly one waiter (or the next one to wait),
// and a successful wait resets the event. On Windows it is the system's own
// auto-reset event object.
#pragma once

#include <cstdint>
#if !defined(_WIN32)
#include <condition_variable>
#include <mutex>
#endif

namespace ridgekit::platform {

inline constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

class AutoResetEvent {
 public:
  explicit AutoResetEvent(bool initiallySet = false);
  ~AutoResetEvent();
  AutoResetEvent(const AutoResetEvent&) = delete;
  AutoResetEvent& operator=(const AutoResetEvent&) = delete;

  void set();
  void reset();
  // True when the event was signalled within timeoutMs (kWaitForever: no limit).
  // Timed waits run on the steady system clock, not on a simulated one.
  bool wait(uint32_t timeoutMs = kWaitForever);

 private:
#if defined(_WIN32)
  void* handle_;  // the event object
#else
  std::mutex mutex_;
  std::condition_variable cv_;
  bool signalled_;
#endif
};

}  // namespace ridgekit::platform
