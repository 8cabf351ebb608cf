/*
 * Implements the auto-reset event as a flag guarded by a mutex, with a condition variable: set
 * raises the flag and wakes one waiter, and a successful wait clears it.
 */
#include "platform/event.h"

#include <chrono>

namespace ridgekit::platform {

AutoResetEvent::AutoResetEvent(bool initiallySet) : signalled_(initiallySet) {}

AutoResetEvent::~AutoResetEvent() = default;

void AutoResetEvent::set() {
  {
    std::lock_guard lock(mutex_);
    signalled_ = true;
  }
  cv_.notify_one();
}

void AutoResetEvent::reset() {
  std::lock_guard lock(mutex_);
  signalled_ = false;
}

bool AutoResetEvent::wait(uint32_t timeoutMs) {
  std::unique_lock lock(mutex_);
  if (timeoutMs == kWaitForever) {
    cv_.wait(lock, [this] { return signalled_; });
  } else if (!cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return signalled_; })) {
    return false;
  }
  // Clearing under the lock means only this waiter consumes the set.
  signalled_ = false;
  return true;
}

}  // namespace ridgekit::platform
