// Two processes contending for one reader through the framework transport: the
// named mutex is the only thing they share.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "platform/child_process.h"
#include "platform/named_mutex.h"
#include "tests/support/framework_fixture.h"
#include "transport/framework_transport.h"
#include "transport/transport_codes.h"

namespace ridgekit::transport {
namespace {

using Clock = std::chrono::steady_clock;

// Generous bound for a message between the processes (sanitizer builds on a busy machine).
constexpr uint32_t kMessageWaitMs = 10000;

constexpr char kHolding = 'H';
constexpr char kRelease = 'R';
constexpr char kReleased = 'F';
constexpr char kDie = 'D';
constexpr char kFailed = 'E';

class FrameworkProcesses : public testsupport::FrameworkFixture {
 protected:
  void SetUp() override {
    FrameworkFixture::SetUp();
    ASSERT_NE(framework.attach(0), nullptr);
    ASSERT_TRUE(toChild.valid() && toParent.valid());
  }

  // The other process: opens reader 0 keeping the claim, then releases it or dies holding it.
  int holder() {
    FrameworkTransport t;
    if (t.OpenReader(0, true) != kTransportOk) {
      toParent.send(kFailed);
      return 1;
    }
    toParent.send(kHolding);
    const auto order = toChild.receive(kMessageWaitMs);
    if (order == kDie) std::_Exit(0);  // ends at once, with the reader claimed
    t.Release();
    toParent.send(kReleased);
    toChild.receive(kMessageWaitMs);  // stays alive until the parent is done
    return 0;
  }

  static int64_t msSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  }

  platform::MessagePipe toChild;
  platform::MessagePipe toParent;
};

TEST_F(FrameworkProcesses, TheSecondClaimIsBusyAfterTheWaitAndSucceedsOnceTheFirstReleases) {
  platform::ChildProcess child([this] { return holder(); });
  ASSERT_TRUE(child.started());
  ASSERT_EQ(toParent.receive(kMessageWaitMs), kHolding);

  FrameworkTransport t;
  const auto start = Clock::now();
  EXPECT_EQ(t.OpenReader(0, false), kClaimedByOther);
  const int64_t waited = msSince(start);
  EXPECT_GE(waited, 280) << "the claim waits about 300 ms for the other user";
  EXPECT_LT(waited, 5000);
  EXPECT_FALSE(t.isOpen());

  ASSERT_TRUE(toChild.send(kRelease));
  ASSERT_EQ(toParent.receive(kMessageWaitMs), kReleased);
  EXPECT_EQ(t.OpenReader(0, false), kTransportOk);
  TransportDescription d;
  t.Describe(&d);
  EXPECT_STREQ(d.identifier, sim::simReaderIdentifier(0).c_str());
  // While this process holds the reader, the other one cannot take it.
  ASSERT_EQ(t.Claim(), kTransportOk);
  platform::NamedMutex other(t.mutexName());
  EXPECT_EQ(other.lock(0), platform::MutexWait::TimedOut);
  t.Release();

  toChild.send(kRelease);
  EXPECT_EQ(child.wait(kMessageWaitMs), 0);
}

TEST_F(FrameworkProcesses, AHolderThatDiesBlocksTheNextClaimOnlyOnce) {
  platform::ChildProcess child([this] { return holder(); });
  ASSERT_TRUE(child.started());
  ASSERT_EQ(toParent.receive(kMessageWaitMs), kHolding);
  ASSERT_TRUE(toChild.send(kDie));
  ASSERT_EQ(child.wait(kMessageWaitMs), 0);

  FrameworkTransport t;
  ASSERT_EQ(t.Connect(0, 0), kTransportOk);
  // The first wait finds the mutex abandoned: busy, but the mutex is not kept.
  const auto start = Clock::now();
  EXPECT_EQ(t.Claim(), kClaimedByOther);
  EXPECT_LT(msSince(start), 280) << "an abandoned mutex is had at once";
  EXPECT_EQ(t.lockCount(), 0);
  EXPECT_FALSE(t.holdsMutex());
  platform::NamedMutex other(t.mutexName());
  EXPECT_EQ(other.lock(0), platform::MutexWait::Acquired) << "nobody is locked out";
  other.unlock();

  EXPECT_EQ(t.Claim(), kTransportOk);
  EXPECT_EQ(t.Release(), kTransportOk);
  EXPECT_EQ(t.OpenReader(0, false), kTransportOk);
}

}  // namespace
}  // namespace ridgekit::transport
