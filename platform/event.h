// Auto-reset event: set() wakes exactly one waiter (or the next one to wait),
// and a successful wait resets the event.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace ridgekit::platform {

inline constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

class AutoResetEvent {
 public:
  explicit AutoResetEvent(bool initiallySet = false) : signalled_(initiallySet) {}
  AutoResetEvent(const AutoResetEvent&) = delete;
  AutoResetEvent& operator=(const AutoResetEvent&) = delete;

  void set();
  void reset();
  // True when the event was signalled within timeoutMs (kWaitForever: no limit).
  // Timed waits run on the steady system clock, not on a simulated one.
  bool wait(uint32_t timeoutMs = kWaitForever);

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool signalled_;
};

}  // namespace ridgekit::platform
