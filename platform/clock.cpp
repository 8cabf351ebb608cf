/*
 * Routes tickCount and sleepMs through an atomic pointer to the installed time source, falling
 * back to the steady system clock while it is null. setTimeSource swaps the pointer and returns
 * the old one, which ScopedTimeSource restores. SimulatedClock keeps its time in an atomic counter
 * that only sleeping or advancing moves.
 */
#include "platform/clock.h"

#include <atomic>
#include <thread>

#include "platform/system_clock.h"

namespace ridgekit::platform {
namespace {

class RealTimeSource : public TimeSource {
 public:
  uint64_t nowMs() override { return systemMonotonicMs(); }
  void sleepMs(uint32_t ms) override { systemSleepMs(ms); }
};

RealTimeSource& realSource() {
  static RealTimeSource source;
  return source;
}

std::atomic<TimeSource*>& currentSource() {
  static std::atomic<TimeSource*> source{nullptr};
  return source;
}

TimeSource& active() {
  TimeSource* s = currentSource().load(std::memory_order_acquire);
  return s != nullptr ? *s : realSource();
}

}  // namespace

// Truncating to 32 bits wraps: 2^32 + 5 ms reads as 5.
uint32_t tickCount() { return static_cast<uint32_t>(active().nowMs()); }
void sleepMs(uint32_t ms) { active().sleepMs(ms); }

TimeSource& realTimeSource() { return realSource(); }

TimeSource* setTimeSource(TimeSource* source) {
  TimeSource* previous = currentSource().exchange(source, std::memory_order_acq_rel);
  return previous;
}

SimulatedClock::SimulatedClock(uint64_t startMs) : now_(startMs) {}
uint64_t SimulatedClock::nowMs() { return now_.load(std::memory_order_acquire); }
void SimulatedClock::sleepMs(uint32_t ms) {
  advance(ms);
  // Let other threads run, as a real sleep would; a polling loop then cannot starve them.
  std::this_thread::yield();
}
void SimulatedClock::advance(uint64_t ms) { now_.fetch_add(ms, std::memory_order_acq_rel); }

}  // namespace ridgekit::platform
