// The simulated readers behind AttachSimulatedReaders. Linked into the DLL beside
// the core library (which never includes the simulator): the readers reach the
// library through the platform's device-node registry, as real ones would through
// the driver.
#include "tools/win32_host/sim_hook.h"

#include <mutex>

#include "platform/clock.h"
#include "sim/sim_reader_bay.h"

namespace {

std::mutex gBayMutex;

ridgekit::sim::SimReaderBay& bay() {
  // Never destroyed: readers stay attached until the process ends, whatever order
  // the DLL's static objects go in.
  static auto* b = new ridgekit::sim::SimReaderBay;
  return *b;
}

// While readers are attached the library runs on a simulated clock, as the
// command-line tool does for its simulated reader: frames take their exposure
// time without waiting, and a capture gives the same image on every run.
ridgekit::platform::SimulatedClock gClock;
bool gClockInstalled = false;
ridgekit::platform::TimeSource* gPreviousSource = nullptr;

}  // namespace

extern "C" RIDGEKIT_API int32_t RIDGEKIT_CALL AttachSimulatedReaders(int32_t count) {
  if (count < 0 || count > static_cast<int32_t>(ridgekit::sim::kSimReaderSlots)) return -1;
  // Nothing may leave through the C entry: running out of memory counts as no reader attached.
  try {
    std::lock_guard lock(gBayMutex);
    bay().detachAll();
    if (count > 0 && !gClockInstalled) {
      gPreviousSource = ridgekit::platform::setTimeSource(&gClock);
      gClockInstalled = true;
    } else if (count == 0 && gClockInstalled) {
      ridgekit::platform::setTimeSource(gPreviousSource);
      gClockInstalled = false;
    }
    for (int32_t i = 0; i < count; ++i) {
      const auto index = static_cast<uint16_t>(i);
      const auto reader = bay().attach(index);
      if (!reader) return i;
      if (const auto sensor = bay().sensorAt(index)) sensor->setFinger(static_cast<uint64_t>(i) + 1, {});
      reader->placeFinger();
    }
    return count;
  } catch (...) {
    return -1;
  }
}
