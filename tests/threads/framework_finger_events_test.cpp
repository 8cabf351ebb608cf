// Finger events of a reader the biometric framework owns: the worker's polls go
// through the framework's unit lock, and a host claim still pauses them.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "reader/family_device.h"
#include "reader/reader_handle.h"
#include "tests/support/framework_fixture.h"
#include "tests/support/handle_guard.h"

namespace ridgekit::reader {
namespace {

using namespace std::chrono_literals;

// Collects the records handed to the finger callback; the mutex guards them because the worker's
// thread appends while the test thread waits and then reads.
struct Arrivals {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<void*> records;
  // Gives up after five seconds and returns false, so a missed event fails the assertion instead
  // of hanging the test.
  bool waitFor(std::size_t n) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, 5s, [&] { return records.size() >= n; });
  }
};

// Runs on the worker's thread and notifies while holding the lock, so a waiter in waitFor cannot
// miss the wake-up between its check and its sleep.
int32_t RIDGEKIT_CALL noteArrival(void* userData, void* record) {
  auto* a = static_cast<Arrivals*>(userData);
  std::lock_guard lock(a->mutex);
  a->records.push_back(record);
  a->cv.notify_all();
  return 0;
}

class FrameworkFingerEvents : public testsupport::FrameworkFixture {
 protected:
  // The worker's poll period and limits follow the real clock for the fixture's whole lifetime.
  platform::ScopedTimeSource realClock{platform::realTimeSource()};
};

TEST_F(FrameworkFingerEvents, EventsAndClaimsThroughTheFramework) {
  auto reader = framework.attach(0);
  testsupport::Handles handles;
  ReaderHandle* h = handles.make();
  ASSERT_EQ(h->ops->Open(h, 0, 0), ReaderStatusOk);
  auto* device = dynamic_cast<FamilyDevice*>(DeviceOf(h));
  ASSERT_NE(device, nullptr);
  Arrivals arrivals;
  ASSERT_EQ(device->SetCallback(ReaderCallbackFinger, noteArrival, &arrivals), 0);
  ASSERT_EQ(device->StartFingerEvents(1, nullptr, 0), 0);
  reader->placeFinger();
  ASSERT_TRUE(arrivals.waitFor(1));
  // A host operation claims the device between the worker's polls.
  ASSERT_EQ(device->SetLevel(35), 0);
  reader->liftFinger();
  ASSERT_TRUE(arrivals.waitFor(2));
  // The arrival hands over the device's own info record, and the lift hands over null.
  EXPECT_EQ(arrivals.records[0], &device->info());
  EXPECT_EQ(arrivals.records[1], nullptr);
  EXPECT_EQ(device->StartFingerEvents(0, nullptr, 0), 0);
  // Checked after the worker is stopped: a count of zero shows that the SetLevel claim and every
  // claim taken around the polls were all given back.
  EXPECT_EQ(device->transport()->claimCount(), 0) << "no claim is left behind";
  EXPECT_EQ(h->ops->Close(h), ReaderStatusOk);
  // No framework unit lock stays taken once the handle is closed.
  EXPECT_EQ(framework.counters().lockedUnits, 0u);
}

}  // namespace
}  // namespace ridgekit::reader
