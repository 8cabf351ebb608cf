// Monotonic tick count and sleeping, through a replaceable time source.
//
// Everything of ours that measures time or sleeps goes through these two
// functions, so tests can install a simulated clock on which a simulated
// reader's frames take their exposure time instantly.
#pragma once

#include <atomic>
#include <cstdint>

namespace ridgekit::platform {

class TimeSource {
 public:
  virtual ~TimeSource() = default;
  // Milliseconds since an arbitrary fixed start; never goes backwards.
  virtual uint64_t nowMs() = 0;
  virtual void sleepMs(uint32_t ms) = 0;
};

// Milliseconds of the current time source, wrapping every 2^32 ms like a tick count.
uint32_t tickCount();
void sleepMs(uint32_t ms);

// The steady system clock; the default source.
TimeSource& realTimeSource();
// Replaces the process-wide source (nullptr restores the real one); returns the previous one.
TimeSource* setTimeSource(TimeSource* source);

// A clock that only moves when someone sleeps on it or advances it: a sleep
// returns at once after moving the time forward. Safe to use from several threads.
class SimulatedClock : public TimeSource {
 public:
  explicit SimulatedClock(uint64_t startMs = 0);
  uint64_t nowMs() override;
  void sleepMs(uint32_t ms) override;
  void advance(uint64_t ms);

 private:
  std::atomic<uint64_t> now_;
};

// Installs a source for the lifetime of the object.
class ScopedTimeSource {
 public:
  explicit ScopedTimeSource(TimeSource& source) : previous_(setTimeSource(&source)) {}
  ~ScopedTimeSource() { setTimeSource(previous_); }
  ScopedTimeSource(const ScopedTimeSource&) = delete;
  ScopedTimeSource& operator=(const ScopedTimeSource&) = delete;

 private:
  TimeSource* previous_;
};

}  // namespace ridgekit::platform
