// The finger event worker driven from two host threads at once: starts and stops
// against callbacks and claims, and claims against claims. The ThreadSanitizer
// build runs these (label tsan); any race it sees ends the run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "reader/finger_event_worker.h"

namespace ridgekit::reader {
namespace {

using namespace std::chrono_literals;

// A finger-state source that counts its polls, says whether one is under way, and
// reports a change every few polls.
class CountingSource : public FingerStateSource {
 public:
  bool PollFingerChange(int32_t* state, const std::atomic<bool>&) override {
    inPoll.store(true);
    const int n = polls.fetch_add(1) + 1;
    std::this_thread::sleep_for(1ms);  // a poll takes a little while, like a transport call
    if (throwEvery > 0 && n % throwEvery == 0) {
      inPoll.store(false);
      throw std::bad_alloc();
    }
    *state = (n / 3) % 2;
    inPoll.store(false);
    return n % 3 == 0;
  }
  void ResumeAfterPause() override { resumes.fetch_add(1); }

  std::atomic<int> polls{0};
  std::atomic<int> resumes{0};
  std::atomic<bool> inPoll{false};
  int throwEvery = 0;
};

std::atomic<int> gCallbacks{0};
int32_t RIDGEKIT_CALL countCallback(void*, void*) {
  gCallbacks.fetch_add(1);
  return 0;
}

// Waits (real time) until the source has been polled `more` times beyond `before`.
bool waitForPolls(const CountingSource& source, int before, int more) {
  for (int i = 0; i < 300; ++i) {
    if (source.polls.load() >= before + more) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

class WorkerFromTwoThreads : public ::testing::Test {
 protected:
  platform::ScopedTimeSource realClock{platform::realTimeSource()};
  CountingSource source;
  FingerEventWorker worker{&source};
};

TEST_F(WorkerFromTwoThreads, StartsAndStopsAgainstCallbacksAndClaims) {
  std::atomic<bool> done{false};
  std::thread lifecycle([&] {
    for (int i = 0; i < 15; ++i) {
      EXPECT_EQ(worker.Start(nullptr), ReaderStatusOk);
      std::this_thread::sleep_for(5ms);
      EXPECT_EQ(worker.StopWorker(), ReaderStatusOk);
    }
    done.store(true);
  });
  std::thread host([&] {
    int rounds = 0;
    while (!done.load() || rounds < 50) {
      worker.SetCallback(rounds % 2 == 0 ? countCallback : nullptr, nullptr);
      {
        // A claim taken while no thread runs does not hold back a thread started after it,
        // so only the status is checked here; the next test checks the exclusion.
        const WorkerPause pause(worker);
        EXPECT_EQ(pause.status(), ReaderStatusOk);
      }
      (void)worker.running();
      (void)worker.claimCount();
      (void)worker.hasThread();
      ++rounds;
    }
  });
  lifecycle.join();
  host.join();

  // The worker is stopped with nothing held, and starts and pauses normally again.
  EXPECT_FALSE(worker.running());
  EXPECT_FALSE(worker.hasThread());
  EXPECT_EQ(worker.claimCount(), 0);
  ASSERT_EQ(worker.Start(nullptr), ReaderStatusOk);
  EXPECT_TRUE(waitForPolls(source, source.polls.load(), 2));
  ASSERT_EQ(worker.PauseWorker(), ReaderStatusOk);
  EXPECT_FALSE(source.inPoll.load());
  worker.ResumeWorker();
  EXPECT_EQ(worker.StopWorker(), ReaderStatusOk);
}

TEST_F(WorkerFromTwoThreads, ClaimsFromTwoHostThreadsKeepThePollingOutAndBalance) {
  ASSERT_EQ(worker.Start(nullptr), ReaderStatusOk);
  ASSERT_TRUE(waitForPolls(source, 0, 2));
  std::atomic<int> pollsUnderClaim{0};
  const auto claimer = [&] {
    for (int i = 0; i < 100; ++i) {
      const WorkerPause pause(worker);
      ASSERT_EQ(pause.status(), ReaderStatusOk);
      // While any host holds the claim the worker does not poll.
      const int before = source.polls.load();
      if (source.inPoll.load()) pollsUnderClaim.fetch_add(1);
      std::this_thread::sleep_for(200us);
      if (source.polls.load() != before) pollsUnderClaim.fetch_add(1);
    }
  };
  std::thread a(claimer);
  std::thread b(claimer);
  a.join();
  b.join();
  EXPECT_EQ(pollsUnderClaim.load(), 0);
  EXPECT_EQ(worker.claimCount(), 0) << "every claim was given back once";
  // The last release woke the worker: it polls again.
  EXPECT_TRUE(waitForPolls(source, source.polls.load(), 2));
  EXPECT_EQ(worker.StopWorker(), ReaderStatusOk);
}

TEST_F(WorkerFromTwoThreads, APollThatThrowsDoesNotEndTheWorker) {
  source.throwEvery = 2;
  worker.SetCallback(countCallback, nullptr);
  ASSERT_EQ(worker.Start(nullptr), ReaderStatusOk);
  EXPECT_TRUE(waitForPolls(source, 0, 10)) << "the worker polls on after a poll that threw";
  EXPECT_TRUE(worker.running());
  ASSERT_EQ(worker.PauseWorker(), ReaderStatusOk) << "and still pauses for a claim";
  worker.ResumeWorker();
  EXPECT_EQ(worker.StopWorker(), ReaderStatusOk);
}

}  // namespace
}  // namespace ridgekit::reader
