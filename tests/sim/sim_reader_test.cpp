// The simulated reader keeps the driver's rules that the library relies on.
#include <gtest/gtest.h>

#include "platform/device_node.h"
#include "platform/last_error.h"
#include "sim/sim_reader_bay.h"
#include "tests/support/sim_fixture.h"
#include "transport/direct_transport.h"

namespace ridgekit::sim {
namespace {

class SimReaderTest : public testsupport::SimFixture {};

// Index 10 is one past the accepted range, so attach returns null. Index 9 shows up zero-padded at
// the end of the identifier.
TEST_F(SimReaderTest, BayAttachesOnlyIndicesZeroToNineAndDetachUnplugs) {
  EXPECT_EQ(bay.attach(10), nullptr);
  auto reader = bay.attach(9);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->identifier(), "RKSIM0000000009");
  transport::DirectTransport t;
  ASSERT_EQ(t.OpenReader(9, false), 0);
  bay.detach(9);
  // After detach, each call on the still-open connection returns 2.
  EXPECT_EQ(t.Claim(), 2) << "calls of an unplugged reader fail";
  // The platform's last error records the disconnection.
  EXPECT_EQ(platform::lastError(), platform::kErrorDeviceNotConnected);
  t.CloseReader();
  // Reopening a detached index fails with the same code 2.
  EXPECT_EQ(t.OpenReader(9, false), 2);
}

TEST_F(SimReaderTest, AClaimEndsWithTheConnectionThatHeldIt) {
  auto reader = bay.attach(0);
  {
    transport::DirectTransport t;
    ASSERT_EQ(t.OpenReader(0, false), 0);
    ASSERT_EQ(t.Claim(), 0);
    EXPECT_NE(reader->claimOwner(), 0u);
    t.CloseReader();  // without a release
  }
  // Destroying the connection was enough to drop the claim; an owner of 0 means unclaimed.
  EXPECT_EQ(reader->claimOwner(), 0u);
}

TEST_F(SimReaderTest, FaultsHitTheNthCallOfTheirKindOnly) {
  auto reader = bay.attach(0);
  transport::DirectTransport t;
  ASSERT_EQ(t.OpenReader(0, false), 0);
  reader->clearTraffic();
  // As the calls below show, the second and third requests of this kind fail, and calls of other
  // kinds are not counted.
  reader->failRequest(0x05, 2, 2);
  EXPECT_EQ(t.ApplySettings(), 0);
  EXPECT_EQ(t.SendCommand20(), 0) << "another request does not count";
  EXPECT_EQ(t.ApplySettings(), 1);
  EXPECT_EQ(t.ApplySettings(), 1);
  // The fourth apply is past the failing range and succeeds again.
  EXPECT_EQ(t.ApplySettings(), 0);
  // applyCount counts only the applies that succeeded (the first and the fourth). command20Count
  // counts its one call.
  EXPECT_EQ(reader->applyCount(), 2u);
  EXPECT_EQ(reader->command20Count(), 1u);
  const auto traffic = reader->controlTraffic();
  // clearTraffic left exactly these five calls in order: apply, command 20, apply (failed), apply
  // (failed), apply.
  ASSERT_EQ(traffic.size(), 5u);
  EXPECT_FALSE(traffic[2].ok);
  EXPECT_TRUE(traffic[4].ok);
  t.CloseReader();
}

TEST_F(SimReaderTest, RefusesMalformedCalls) {
  auto reader = bay.attach(0);
  // Opens reader 0's node directly, bypassing the transport, so raw malformed requests reach the
  // simulated driver.
  const auto h =
      platform::openDeviceNode(platform::readerNodePath(0).c_str(), platform::kNodeRead, platform::kNodeRead);
  ASSERT_NE(h, platform::kInvalidNodeHandle);
  uint8_t header[10] = {1, 2, 0, 0, 0x16, 0, 0, 0, 0, 0};
  uint8_t out[4] = {};
  uint32_t n = 0;
  // This header is accepted and fills all four output bytes; each change below alters one byte
  // from it.
  EXPECT_TRUE(platform::deviceIoControl(h, 0x222059, header, 10, out, 4, &n));
  EXPECT_EQ(n, 4u);
  header[0] = 0;  // the contact status cannot be written
  EXPECT_FALSE(platform::deviceIoControl(h, 0x222059, header, 10, out, 4, &n));
  header[0] = 1;
  header[1] = 3;  // not the driver's header
  EXPECT_FALSE(platform::deviceIoControl(h, 0x222059, header, 10, out, 4, &n));
  uint8_t zeros[4] = {};
  // Four zero bytes sent with no image read in progress.
  EXPECT_FALSE(platform::deviceIoControl(h, 0x22204E, zeros, 4, out, 4, &n)) << "bulk read outside an image read";
  EXPECT_FALSE(platform::deviceIoControl(h, 0x222004, nullptr, 0, out, 4, &n)) << "descriptor needs 18 bytes";
  // An unknown control code is refused.
  EXPECT_FALSE(platform::deviceIoControl(h, 0x999999, nullptr, 0, nullptr, 0, &n));
  platform::closeDeviceNode(h);
}

}  // namespace
}  // namespace ridgekit::sim
