// The finger event worker on a simulated reader, on the real clock: events by
// message and by callback, the pause handshake of the device claim from a host
// thread and from the callback on the worker's thread, and stopping.
#include "reader/finger_event_worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/window_message.h"
#include "reader/family_device.h"
#include "sim/sim_presence_frames.h"
#include "sim/sim_reader_protocol.h"
#include "tests/support/family_device_fixture.h"

namespace ridgekit::reader {
namespace {

using namespace std::chrono_literals;

struct Event {
  void* window = nullptr;
  uintptr_t first = 0;
  uintptr_t second = 0;
};

// Events seen by the message sink or a callback, from any thread.
class EventLog {
 public:
  void add(Event e) {
    std::lock_guard lock(mutex_);
    events_.push_back(e);
    cv_.notify_all();
  }
  // Waits until at least n events are in; false after a generous limit.
  bool waitFor(std::size_t n) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, 5s, [&] { return events_.size() >= n; });
  }
  std::vector<Event> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Event> events_;
};

// A platform sink (plain calling convention), installed directly below the host face.
void sinkToLog(void* data, void* window, uint32_t message, uintptr_t first, uintptr_t second) {
  if (message == ReaderFingerEventMessage) static_cast<EventLog*>(data)->add({window, first, second});
}

int32_t RIDGEKIT_CALL callbackToLog(void* userData, void* record) {
  static_cast<EventLog*>(userData)->add({nullptr, 0, reinterpret_cast<uintptr_t>(record)});
  return 0;
}

void* const kWindowA = reinterpret_cast<void*>(0xA);
void* const kWindowB = reinterpret_cast<void*>(0xB);

class FingerEvents : public testsupport::FamilyDeviceFixture {
 protected:
  void SetUp() override {
    reader = bay.attach(0);
    device = open();
    ASSERT_NE(device, nullptr);
    platform::setMessageSink(sinkToLog, &log);
  }
  void TearDown() override {
    if (device != nullptr) device->StartFingerEvents(0, nullptr, 0);
    platform::setMessageSink(nullptr, nullptr);
  }
  std::size_t contactReads() {
    std::size_t n = 0;
    for (const auto& r : reader->controlTraffic()) n += r.request == sim::req::kFingerContact ? 1 : 0;
    return n;
  }
  // Waits (real time) until the worker has polled at least n more times than before.
  bool waitForPolls(std::size_t before, std::size_t n) {
    for (int i = 0; i < 500; ++i) {
      if (contactReads() >= before + n) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  // The worker runs on the real clock, polling every 100 ms as it would in a host.
  platform::ScopedTimeSource realClock{platform::realTimeSource()};
  std::shared_ptr<sim::SimReader> reader;
  FamilyDevice* device = nullptr;
  EventLog log;
};

TEST_F(FingerEvents, MessagesOnFingerPlacedAndLifted) {
  ASSERT_EQ(device->StartFingerEvents(1, kWindowA, 0), 0);
  reader->placeFinger();
  ASSERT_TRUE(log.waitFor(1));
  reader->liftFinger();  // seen after the hold-off that follows an arrival
  ASSERT_TRUE(log.waitFor(2));
  const auto events = log.events();
  ASSERT_EQ(events.size(), 2u);
  const auto info = reinterpret_cast<uintptr_t>(&device->info());
  EXPECT_EQ(events[0].window, kWindowA);
  EXPECT_EQ(events[0].first, 1u);
  EXPECT_EQ(events[0].second, info);
  EXPECT_EQ(events[1].first, 0u);
  EXPECT_EQ(events[1].second, info);
  EXPECT_EQ(device->info().index, 0u);
}

TEST_F(FingerEvents, CallbackGetsTheRecordOnArrivalAndNullOnLift) {
  ASSERT_EQ(device->SetCallback(ReaderCallbackFinger, callbackToLog, &log), 0);
  ASSERT_EQ(device->StartFingerEvents(1, nullptr, 0), 0);
  reader->placeFinger();
  ASSERT_TRUE(log.waitFor(1));
  reader->liftFinger();
  ASSERT_TRUE(log.waitFor(2));
  const auto events = log.events();
  EXPECT_EQ(events[0].second, reinterpret_cast<uintptr_t>(&device->info()));
  EXPECT_EQ(events[1].second, 0u);
}

TEST_F(FingerEvents, WithNeitherWindowNorCallbackTheWorkerPollsAndSendsNothing) {
  ASSERT_EQ(device->StartFingerEvents(1, nullptr, 0), 0);
  ASSERT_TRUE(waitForPolls(contactReads(), 1));
  reader->placeFinger();
  ASSERT_TRUE(waitForPolls(contactReads(), 1));  // a poll that sees the finger
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(log.events().empty());
}

struct ClaimingCallback {
  FamilyDevice* device = nullptr;
  EventLog log;
  std::atomic<int32_t> levelResult{-1};
};

int32_t RIDGEKIT_CALL claimInCallback(void* userData, void* record) {
  auto* c = static_cast<ClaimingCallback*>(userData);
  // A device operation that claims the device, on the worker's own thread.
  if (record != nullptr) c->levelResult = c->device->SetLevel(61);
  c->log.add({nullptr, 0, reinterpret_cast<uintptr_t>(record)});
  return 0;
}

TEST_F(FingerEvents, AClaimFromInsideTheCallbackCompletesAndPollingGoesOn) {
  ClaimingCallback c;
  c.device = device;
  ASSERT_EQ(device->SetCallback(ReaderCallbackFinger, claimInCallback, &c), 0);
  ASSERT_EQ(device->StartFingerEvents(1, nullptr, 0), 0);
  reader->placeFinger();
  ASSERT_TRUE(c.log.waitFor(1));
  EXPECT_EQ(c.levelResult.load(), 0);
  EXPECT_EQ(reader->claimOwner(), 0u) << "the claim was given back";
  // The worker polls again after the callback: the lift is reported.
  reader->liftFinger();
  ASSERT_TRUE(c.log.waitFor(2));
  EXPECT_EQ(c.log.events()[1].second, 0u);
  EXPECT_EQ(device->worker().claimCount(), 0);
  EXPECT_EQ(device->StartFingerEvents(0, nullptr, 0), 0);  // before the callback's state goes
}

TEST_F(FingerEvents, AClaimFromAHostThreadStopsThePollingUntilItsRelease) {
  ASSERT_EQ(device->StartFingerEvents(1, nullptr, 0), 0);
  ASSERT_TRUE(waitForPolls(contactReads(), 2));
  ASSERT_EQ(device->ClaimDevice(), 0);
  ASSERT_EQ(device->ClaimDevice(), 0) << "claims nest";
  EXPECT_EQ(device->worker().claimCount(), 2);
  const std::size_t paused = contactReads();
  std::this_thread::sleep_for(350ms);  // more than three poll periods
  EXPECT_EQ(contactReads(), paused) << "no poll while the device is claimed";
  device->ReleaseDevice();
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(contactReads(), paused) << "still claimed once";
  device->ReleaseDevice();
  EXPECT_EQ(device->worker().claimCount(), 0);
  EXPECT_TRUE(waitForPolls(paused, 2)) << "polling resumes after the last release";
}

struct BlockingCallback {
  std::promise<void> entered;
  std::shared_future<void> release;
  std::atomic<bool> returned{false};
  EventLog log;
  // Waits until the first call has returned, so the test may let this object go.
  void waitUntilReturned() {
    for (int i = 0; i < 500 && !returned.load(); ++i) std::this_thread::sleep_for(10ms);
  }
};

int32_t RIDGEKIT_CALL blockInCallback(void* userData, void* record) {
  auto* c = static_cast<BlockingCallback*>(userData);
  c->log.add({nullptr, 0, reinterpret_cast<uintptr_t>(record)});
  if (c->log.events().size() == 1) {
    c->entered.set_value();
    c->release.wait();
    c->returned.store(true);
  }
  return 0;
}

TEST_F(FingerEvents, AHostThreadMayClaimWhileTheCallbackRuns) {
  BlockingCallback c;
  std::promise<void> gate;
  c.release = gate.get_future().share();
  ASSERT_EQ(device->SetCallback(ReaderCallbackFinger, blockInCallback, &c), 0);
  ASSERT_EQ(device->StartFingerEvents(1, nullptr, 0), 0);
  reader->placeFinger();
  c.entered.get_future().wait();
  // The worker is inside the callback: the claim passes without waiting for it, and
  // the reader can be driven under it.
  ASSERT_EQ(device->ClaimDevice(), 0);
  ASSERT_EQ(device->SetLevel(55), 0);
  // The claim is released only after the callback returned: the worker must wait for
  // that release before it polls again.
  gate.set_value();
  std::this_thread::sleep_for(50ms);
  const std::size_t paused = contactReads();
  std::this_thread::sleep_for(250ms);
  EXPECT_EQ(contactReads(), paused) << "no poll while the host holds the claim";
  device->ReleaseDevice();
  EXPECT_TRUE(waitForPolls(paused, 2));
  reader->liftFinger();
  ASSERT_TRUE(c.log.waitFor(2));
  // The next claim from a host thread still waits for a real pause: no stray signal is left.
  ASSERT_EQ(device->ClaimDevice(), 0);
  const std::size_t claimed = contactReads();
  std::this_thread::sleep_for(250ms);
  EXPECT_EQ(contactReads(), claimed);
  device->ReleaseDevice();
  EXPECT_EQ(device->StartFingerEvents(0, nullptr, 0), 0);  // before the callback's state goes
}

TEST_F(FingerEvents, StartingTwiceOnlyRetargetsAndStoppingIsRepeatable) {
  EXPECT_EQ(device->StartFingerEvents(0, nullptr, 0), 0) << "stopping a worker that never started";
  ASSERT_EQ(device->StartFingerEvents(1, kWindowA, 0), 0);
  ASSERT_EQ(device->StartFingerEvents(1, kWindowB, 0), 0);
  EXPECT_TRUE(device->worker().hasThread());
  reader->placeFinger();
  ASSERT_TRUE(log.waitFor(1));
  std::this_thread::sleep_for(200ms);
  const auto events = log.events();
  ASSERT_EQ(events.size(), 1u) << "one thread, one message";
  EXPECT_EQ(events[0].window, kWindowB);
  EXPECT_EQ(device->StartFingerEvents(0, nullptr, 0), 0);
  EXPECT_FALSE(device->worker().hasThread());
  EXPECT_EQ(device->StartFingerEvents(0, nullptr, 0), 0);

  EventLog other;
  EXPECT_EQ(device->SetCallback(3, callbackToLog, &other), ReaderStatusFailed);
  EXPECT_EQ(device->GetLastStatus(), ReaderStatusFailed);
  // Kind 3 changed nothing: with no window the worker still has no callback to call.
  ASSERT_EQ(device->StartFingerEvents(1, nullptr, 0), 0);
  reader->liftFinger();
  const std::size_t before = contactReads();
  ASSERT_TRUE(waitForPolls(before, 3));
  EXPECT_TRUE(other.events().empty());
}

TEST_F(FingerEvents, AStopEndsTheWorkerWithinItsLimitDuringASlowSoftwareCheck) {
  // In mode 2 every poll reads two frames; here each takes a full second, so a poll
  // that ran to its end would outlast the stop's limit.
  reader->setFrameSource(sim::presenceCheckFrames());
  uint32_t mode = 2;
  ASSERT_EQ(device->DeviceParameter(ReaderParamSetFingerMode, &mode), 0);
  reader->setFrameTimeMs(1000);
  ASSERT_EQ(device->StartFingerEvents(1, kWindowA, 0), 0);
  for (int i = 0; i < 200 && !reader->imageReadActive(); ++i) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(reader->imageReadActive()) << "the worker is in the middle of a frame";
  EXPECT_EQ(device->StartFingerEvents(0, nullptr, 0), 0);
  EXPECT_FALSE(device->worker().hasThread());
  EXPECT_FALSE(reader->sensorSwitch()) << "the check leaves the light off when it gives up";
}

TEST_F(FingerEvents, AWorkerStuckInTheCallbackIsGivenUpWithoutDanglingAnything) {
  BlockingCallback c;
  std::promise<void> gate;
  c.release = gate.get_future().share();
  ASSERT_EQ(device->SetCallback(ReaderCallbackFinger, blockInCallback, &c), 0);
  device->worker().setStopLimitMs(100);
  ASSERT_EQ(device->StartFingerEvents(1, nullptr, 0), 0);
  reader->placeFinger();
  c.entered.get_future().wait();
  EXPECT_EQ(device->StartFingerEvents(0, nullptr, 0), ReaderStatusFailed) << "the thread had to be given up";
  EXPECT_FALSE(device->worker().hasThread());
  EXPECT_FALSE(device->worker().running());

  // Nothing is held: the device is claimed and released at once, and can start anew.
  ASSERT_EQ(device->SetLevel(57), 0);
  EXPECT_EQ(reader->claimOwner(), 0u);
  ASSERT_EQ(device->SetCallback(ReaderCallbackFinger, nullptr, nullptr), 0);
  ASSERT_EQ(device->StartFingerEvents(1, kWindowA, 0), 0);
  reader->liftFinger();
  ASSERT_TRUE(log.waitFor(1));
  EXPECT_EQ(log.events()[0].first, 0u);

  // The device goes away while the given-up thread still sits in the callback; when the
  // callback returns, the thread ends without touching it, and the record it was handed
  // is still readable.
  const auto* record = reinterpret_cast<const ReaderInfo*>(c.log.events()[0].second);
  closeLast();
  device = nullptr;
  DestroyReaderHandle(lastHandle);
  EXPECT_EQ(record->resolution, 500);
  gate.set_value();
  c.waitUntilReturned();
  EXPECT_TRUE(c.returned.load());
  EXPECT_EQ(c.log.events().size(), 1u);
  std::this_thread::sleep_for(100ms);  // the given-up thread ends on its own
}

}  // namespace
}  // namespace ridgekit::reader
