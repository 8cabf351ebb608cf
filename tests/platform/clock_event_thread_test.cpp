/*
 * Checks the platform layer's simulated clock, the auto-reset event, the Thread wrapper and the
 * per-thread last-error value. The thread tests use pairs of events as handshakes so each step
 * happens in a known order.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/last_error.h"
#include "platform/thread.h"

namespace ridgekit::platform {
namespace {

TEST(SimulatedClock, SleepMovesTheTickCountAndScopeRestoresTheRealClock) {
  SimulatedClock clock(5000);
  {
    // While the scope lives, tickCount and sleepMs use the simulated clock, so sleeping advances
    // it instead of waiting.
    ScopedTimeSource scoped(clock);
    EXPECT_EQ(tickCount(), 5000u);
    sleepMs(250);  // returns at once
    EXPECT_EQ(tickCount(), 5250u);
    // Adding 2^32 - 1 is the same as subtracting 1 modulo 2^32, so 5250 becomes 5249.
    clock.advance(0xFFFFFFFFull);  // the tick count wraps like a 32-bit counter
    EXPECT_EQ(tickCount(), 5249u);
  }
  const uint32_t a = tickCount();
  sleepMs(2);
  // Back on the real clock; the unsigned difference stays correct even if the counter wraps
  // between the two reads.
  EXPECT_GE(static_cast<uint32_t>(tickCount() - a), 2u);
}

TEST(AutoResetEvent, ASignalReleasesOneWaitAndResetsItself) {
  AutoResetEvent e;
  EXPECT_FALSE(e.wait(0));
  e.set();
  EXPECT_TRUE(e.wait(0));
  EXPECT_FALSE(e.wait(0)) << "a successful wait must reset the event";
  e.set();
  e.reset();
  EXPECT_FALSE(e.wait(1));
}

TEST(AutoResetEvent, WakesAWaiterOnAnotherThread) {
  AutoResetEvent ping;
  AutoResetEvent pong;
  Thread t;
  // The thread waits for ping and answers with pong, so a true pong proves the wake crossed
  // threads.
  ASSERT_TRUE(t.start([&] {
    ping.wait();
    pong.set();
  }));
  ping.set();
  EXPECT_TRUE(pong.wait(5000));
  EXPECT_TRUE(t.waitFor(5000));
  // Once waitFor has joined the thread, the object no longer counts as started.
  EXPECT_FALSE(t.started());
}

TEST(Thread, TimedWaitReportsARunningThreadAndJoinsAFinishedOne) {
  AutoResetEvent release;
  Thread t;
  ASSERT_TRUE(t.start([&] { release.wait(); }));
  EXPECT_FALSE(t.start([] {})) << "a second start while one runs must be refused";
  EXPECT_FALSE(t.waitFor(20));
  release.set();
  EXPECT_TRUE(t.waitFor(5000));
  EXPECT_TRUE(t.waitFor(0)) << "an empty thread counts as ended";
}

TEST(Thread, AnAbandonedThreadRunsOnWithWhatItShares) {
  // Shared ownership keeps both events alive after the Thread object and this scope are gone, so
  // the abandoned thread can still use them.
  auto gate = std::make_shared<AutoResetEvent>();
  auto done = std::make_shared<AutoResetEvent>();
  {
    Thread t;
    ASSERT_TRUE(t.start([gate, done] {
      gate->wait();
      done->set();
    }));
    EXPECT_FALSE(t.waitFor(10));
    t.abandon();
    EXPECT_FALSE(t.started());
    EXPECT_TRUE(t.waitFor(0));
  }  // ending the object does not wait for the abandoned thread
  gate->set();
  EXPECT_TRUE(done->wait(5000)) << "the abandoned thread must still run to its end";
}

TEST(LastError, IsKeptPerThread) {
  setLastError(kErrorBusy);
  std::atomic<uint32_t> seen{1};
  Thread t;
  ASSERT_TRUE(t.start([&] { seen = lastError(); }));
  ASSERT_TRUE(t.waitFor(5000));
  // A new thread starts with kErrorNone, not with the busy value set on this thread.
  EXPECT_EQ(seen.load(), kErrorNone);
  EXPECT_EQ(lastError(), kErrorBusy);
  // Reset so later tests on this thread start with no error.
  setLastError(kErrorNone);
}

}  // namespace
}  // namespace ridgekit::platform
