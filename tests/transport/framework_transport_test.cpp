/*
 * Exercises the framework transport, which reaches simulated readers through a loaded framework
 * library whose units each carry a reader. FrameworkFixture supplies the SimFramework, whose
 * counters for locks, unlocks, sessions and outstanding unit lists show what each call acquired
 * and gave back. The tests check the framework control header, ProbeFramework's outcomes and the
 * factory's matching choice, and how Connect maps a reader index to a unit. They also check how
 * claims nest around one unit lock and one hold of a named mutex. A request made outside a claim
 * takes and returns its own claim. Requests on a closed transport report success without sending
 * anything.
 */
#include "transport/framework_transport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/biometric_framework.h"
#include "platform/io_control_codes.h"
#include "platform/named_mutex.h"
#include "sim/sim_os_version.h"
#include "tests/support/framework_fixture.h"
#include "tests/support/transport_fixture.h"
#include "transport/framework_constants.h"
#include "transport/framework_probe.h"
#include "transport/transport_codes.h"
#include "transport/transport_factory.h"

namespace ridgekit::transport {
namespace {

using testsupport::FrameworkFixture;
using testsupport::Req;
using testsupport::requestsOf;

// The manufacturer and model default to the family's values, so passing a different one makes a
// unit that Connect and the probe skip.
sim::SimFrameworkUnitConfig unitWith(uint32_t id, std::string manufacturer = sim::kSimFrameworkManufacturer,
                                     std::string model = sim::kSimFrameworkModel) {
  return sim::SimFrameworkUnitConfig{id, std::move(manufacturer), std::move(model)};
}

// Only the identifier differs, so Describe shows which unit Connect picked.
sim::SimReaderConfig readerWith(const std::string& identifier) {
  sim::SimReaderConfig c;
  c.identifier = identifier;
  return c;
}

// Whether another user could take the reader's mutex right now.
bool mutexFree(const std::string& name) {
  // A mutex that cannot be opened counts as not free.
  platform::NamedMutex other(name);
  if (!other.valid()) return false;
  // A zero wait never blocks, so the probe only reports whether some other holder has it right
  // now.
  const bool free = other.lock(0) == platform::MutexWait::Acquired;
  other.unlock();
  return free;
}

// --- The control header ------------------------------------------------------------------------

struct HeaderCase {
  // Names the case in failure messages.
  const char* what;
  uint32_t direction;
  uint32_t length;
  std::vector<uint8_t> expected;
};

// The first 12 bytes are the driver header (direction, 02 00 00, request, value and index as
// 16-bit fields), followed by two zero bytes. A read and a data-less write both come to 20 bytes.
// A read's length of 3 is not written.
TEST(FrameworkControlHeader, CarriesTheDriverHeaderThenTheLengthAndDataOfAWrite) {
  uint8_t data[3] = {0xA1, 0xB2, 0xC3};
  // Only a write with data puts its length in bytes 12 to 15. The data follows at byte 16, then
  // three zero bytes, so 16 + 3 + 3 = 22 bytes.
  const HeaderCase cases[] = {
      {"read", 1, 3, {1, 2, 0, 0, 0x22, 0, 0x37, 0, 0xB0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"write without data", 0, 0, {0, 2, 0, 0, 0x22, 0, 0x37, 0, 0xB0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"write with data", 0, 3, {0, 2, 0, 0, 0x22, 0, 0x37, 0, 0xB0, 0, 0, 0, 3, 0, 0, 0, 0xA1, 0xB2, 0xC3, 0, 0, 0}},
  };
  for (const HeaderCase& c : cases) {
    ControlRequest r;
    r.direction = c.direction;
    r.request = 0x22;
    r.value = 0x37;
    r.index = 0xB0;
    r.length = c.length;
    r.data = data;
    EXPECT_EQ(encodeFrameworkControlHeader(r), c.expected) << c.what;
  }
}

// 19 + 4096 = 4115 bytes: 4096 is read back little-endian from bytes 12 to 15, the data starts at
// byte 16, and a zero byte follows it.
TEST(FrameworkControlHeader, AWriteOfManyBytesTakesNineteenPlusLength) {
  std::vector<uint8_t> data(4096);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13);
  ControlRequest r;
  r.direction = kDirectionWrite;
  r.request = 0x08;
  r.index = 0x2000;
  r.length = 4096;
  r.data = data.data();
  const auto h = encodeFrameworkControlHeader(r);
  ASSERT_EQ(h.size(), 19u + 4096u);
  EXPECT_EQ(h[12] | h[13] << 8 | h[14] << 16 | h[15] << 24, 4096);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), h.begin() + 16));
  EXPECT_EQ(h[16 + 4096], 0);
}

// --- The probe and the factory's choice ----------------------------------------------------------

class FrameworkProbe : public FrameworkFixture {};

// The system must be newer than 6.0: 6.1, 7.0 and 10.0 are usable, while 6.0 and 5.9 are too old.
// A missing library, a library without the unit-list entry point, or units of another maker or
// model each give their own outcome. The factory makes a framework transport exactly when the
// probe says usable.
TEST_F(FrameworkProbe, TellsEachOutcomeAndTheFactoryFollowsIt) {
  enum class Library { Complete, WithoutUnitList, Missing };
  struct Case {
    const char* what;
    uint32_t major, minor;
    Library library;
    bool familyUnit;
    int32_t expected;
  };
  const Case cases[] = {
      {"matching unit", 6, 1, Library::Complete, true, kProbeUsable},
      {"newer system", 10, 0, Library::Complete, true, kProbeUsable},
      {"major above 6 with minor 0", 7, 0, Library::Complete, true, kProbeUsable},
      {"system 6.0", 6, 0, Library::Complete, true, kProbeSystemTooOld},
      {"system 5.9", 5, 9, Library::Complete, true, kProbeSystemTooOld},
      {"missing library", 6, 1, Library::Missing, true, kProbeNoLibrary},
      {"no unit list entry point", 6, 1, Library::WithoutUnitList, true, kProbeNoUnit},
      {"no unit of the family", 6, 1, Library::Complete, false, kProbeNoUnit},
  };
  // A second framework, built from a module without the unit-list entry point, is used only by the
  // case that needs it.
  sim::SimFramework withoutUnits(sim::kSimFrameworkNoUnitsModulePath);
  ASSERT_TRUE(withoutUnits.loaded());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::SimFramework& fw = c.library == Library::WithoutUnitList ? withoutUnits : framework;
    fw.reset();
    if (c.familyUnit) {
      fw.attach(0);
    } else {
      fw.attach(unitWith(1, "Other Maker", sim::kSimFrameworkModel), {});
      fw.attach(unitWith(2, sim::kSimFrameworkManufacturer, "XY9 Sensor"), {});
    }
    // Pointing at a path that does not exist stands for a system without the library.
    SetFrameworkLibraryPath(c.library == Library::Missing ? "/nonexistent/libnothing.so" : fw.path().c_str());
    sim::setSimulatedOsVersion(c.major, c.minor);

    bool bound = false;
    EXPECT_EQ(ProbeFramework(&bound), c.expected);
    // The library stays bound even when no unit matches. It is unbound only when it is missing or
    // the system is too old, and the test unbinds it by hand so the next case starts clean.
    EXPECT_EQ(bound, c.library != Library::Missing && c.expected != kProbeSystemTooOld);
    if (bound) platform::unbindFramework();
    const auto t = CreateTransport();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->IsFrameworkTransport(), c.expected == kProbeUsable);
    EXPECT_FALSE(t->isOpen());
  }
}

// A version query that cannot be made is treated like an old system, and the factory falls back to
// the direct transport.
TEST_F(FrameworkProbe, AMissingVersionQueryCountsAsTooOld) {
  framework.attach(0);
  platform::setOsVersionQueryOverride(static_cast<platform::OsVersionQueryFn>(nullptr));
  EXPECT_EQ(ProbeFramework(), kProbeSystemTooOld);
  EXPECT_FALSE(CreateTransport()->IsFrameworkTransport());
}

// Units are enumerated twice, once for the factory and once for the framework transport it makes.
// Every unit list is freed afterwards, and the library ends up bound.
TEST_F(FrameworkProbe, TheFactoryLeavesTheFrameworkUnboundAndFreesTheUnitList) {
  framework.attach(0);
  const auto t = CreateTransport();
  ASSERT_TRUE(t->IsFrameworkTransport());
  EXPECT_TRUE(platform::frameworkBound()) << "the framework transport binds it again";
  EXPECT_EQ(framework.counters().listsOutstanding, 0u);
  EXPECT_EQ(framework.counters().enumerations, 2u) << "once for the factory, once for the transport";
}

// With no units the factory makes a direct transport and leaves the library unbound.
TEST_F(FrameworkProbe, TheFactoryUnbindsWhenItMakesADirectTransport) {
  EXPECT_FALSE(CreateTransport()->IsFrameworkTransport()) << "no units";
  EXPECT_FALSE(platform::frameworkBound());
}

// --- Connect: which unit answers to which index --------------------------------------------------

class FrameworkConnect : public FrameworkFixture {};

// Only family units count, and a unit answers index (id − 1) mod 10 in unsigned 32-bit arithmetic;
// the first one listed wins. Ids 11 and 1 both give 0. Foreign id 3 is skipped, so 13 gives 2. Id
// 0 wraps to 4294967295, giving 5. Indices 1 and 9 find no unit.
TEST_F(FrameworkConnect, SelectsTheFirstFamilyUnitWhoseIdMinusOneModTenIsTheIndex) {
  framework.attach(unitWith(11), readerWith("UNIT-ELEVEN"));
  framework.attach(unitWith(1), readerWith("UNIT-ONE"));
  framework.attach(unitWith(3, "Other Maker"), readerWith("FOREIGN-THREE"));
  framework.attach(unitWith(13), readerWith("UNIT-THIRTEEN"));
  framework.attach(unitWith(0), readerWith("UNIT-ZERO"));
  FrameworkTransport t;
  struct Case {
    uint16_t index;
    int32_t status;
    uint32_t unit;
    const char* identifier;
  };
  const Case cases[] = {
      {0, kTransportOk, 11, "UNIT-ELEVEN"},    // 11 and 1 both map to 0: the first listed wins
      {2, kTransportOk, 13, "UNIT-THIRTEEN"},  // 3 is not of the family
      {5, kTransportOk, 0, "UNIT-ZERO"},       // (0 - 1) wraps round: 4294967295 mod 10 = 5
      {1, kDriverFailed, kNoUnit, ""},        {9, kDriverFailed, kNoUnit, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(t.OpenReader(c.index, false), c.status);
    TransportDescription d;
    ASSERT_EQ(t.Describe(&d), kTransportOk);
    // On success the mutex name ends in the reader index. On failure the transport stays closed
    // with no session, yet Describe still succeeds and reports kClosedIndex.
    if (c.status == kTransportOk) {
      EXPECT_EQ(t.unitId(), c.unit);
      EXPECT_EQ(t.readerIndex(), c.index);
      EXPECT_EQ(t.handle(), 0);
      EXPECT_NE(t.session(), 0u);
      EXPECT_EQ(d.index, c.index);
      EXPECT_STREQ(d.identifier, c.identifier);
      EXPECT_EQ(t.mutexName(), "Local\\RidgeKitReaderAccess" + std::to_string(c.index));
    } else {
      EXPECT_FALSE(t.isOpen());
      EXPECT_EQ(t.session(), 0u);
      EXPECT_EQ(d.index, kClosedIndex);
    }
    t.CloseReader();
    // After every close, whether or not the open succeeded, no session or unit list is left open.
    EXPECT_EQ(framework.counters().openSessions, 0u);
    EXPECT_EQ(framework.counters().listsOutstanding, 0u);
  }
}

// If either the session open or the unit enumeration is refused, Connect fails with no session
// kept. The final Connect, with nothing set to fail, succeeds on the same object.
TEST_F(FrameworkConnect, ARefusedSessionOrUnitListFailsAndLeavesItClosed) {
  framework.attach(0);
  FrameworkTransport t;
  for (const char* entry : {platform::kFrameworkOpenSessionName, platform::kFrameworkEnumUnitsName}) {
    SCOPED_TRACE(entry);
    framework.failNext(entry);
    EXPECT_EQ(t.Connect(0, 0), kDriverFailed);
    EXPECT_FALSE(t.isOpen());
    EXPECT_EQ(t.session(), 0u);
    EXPECT_EQ(framework.counters().openSessions, 0u);
  }
  EXPECT_EQ(t.Connect(0, 0), kTransportOk);
}

// --- Opened on a simulated reader --------------------------------------------------------------

class FrameworkOpen : public FrameworkFixture {
 protected:
  // Opening without keeping a claim, then clearing the traffic, lets each test see only its own
  // requests.
  void SetUp() override {
    FrameworkFixture::SetUp();
    reader = framework.attach(0);
    ASSERT_EQ(t.OpenReader(0, false), kTransportOk);
    reader->clearTraffic();
  }
  void TearDown() override { t.CloseReader(); }

  std::shared_ptr<sim::SimReader> reader;
  FrameworkTransport t;
};

// Product 0x2220 and release 0x2000 are read through the framework. Opening without keepClaimed
// leaves no claim and no locked unit.
TEST_F(FrameworkOpen, OpenReadsTheIdentityThroughTheFramework) {
  TransportDescription d;
  ASSERT_EQ(t.Describe(&d), kTransportOk);
  EXPECT_EQ(d.vendorId, sim::kSimFamilyVendorId);
  EXPECT_EQ(d.productId, 0x2220u);
  EXPECT_EQ(d.releaseNumber, 0x2000u);
  EXPECT_EQ(d.index, 0u);
  EXPECT_STREQ(d.identifier, sim::simReaderIdentifier(0).c_str());
  EXPECT_TRUE(t.IsFrameworkTransport());
  EXPECT_EQ(t.lockCount(), 0);
  EXPECT_EQ(framework.counters().lockedUnits, 0u);
}

// A register write is sent, then read back with a one-byte read of the same register. Memory is
// read in chunks of at most 4096 bytes: 5000 bytes go as index 0 with length 4096, then index 4096
// with length 904. QueryByte returns 0x5A from the simulated reader.
TEST_F(FrameworkOpen, VendorRequestsReachTheReaderAsDriverRequests) {
  ASSERT_EQ(t.WriteSensorRegister(0x41, 0x5C), kTransportOk);
  // The last operation was the register read-back: a read header of 20 bytes.
  EXPECT_EQ(framework.lastSend(),
            (std::vector<uint8_t>{1, 2, 0, 0, 0x22, 0, 0, 0, 0x41, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  uint32_t value = 0;
  ASSERT_EQ(t.QueryByte(&value), kTransportOk);
  EXPECT_EQ(value, 0x5Au);
  ASSERT_EQ(t.SetSensorSwitch(true), kTransportOk);
  std::vector<uint8_t> memory(5000);
  ASSERT_EQ(t.ReadMemory(memory.data(), 5000), kTransportOk);
  EXPECT_EQ(memory, reader->memory(0, 5000));
  EXPECT_EQ(reader->registerValue(0, 0x41), 0x5C);
  EXPECT_TRUE(reader->sensorSwitch());
  const std::vector<Req> expected = {
      {0, 0x22, 0, 0x41, 1, 0x5C}, {1, 0x22, 0, 0x41, 1}, {1, 0x31, 0, 0, 1},
      {0, 0x11, 1, 0, 0},          {1, 0x09, 1, 0, 4096}, {1, 0x09, 1, 4096, 904},
  };
  EXPECT_EQ(requestsOf(*reader), expected);
  EXPECT_EQ(t.lockCount(), 0);
  EXPECT_EQ(framework.counters().lockedUnits, 0u) << "every call claims and releases";
}

// Unlike the direct transport's chunked loop, the whole image goes in one bulk read. 25000 is
// rounded up to 49 × 512 = 25088 bytes. The variant starts with request 0x03 and finishes with
// request 0x02.
TEST_F(FrameworkOpen, AnImageIsReadWithOneBulkOperation) {
  reader->setFrameSource([](const sim::SimReader&, bool variant) {
    std::vector<uint8_t> frame(25000);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7 + (variant ? 1 : 0));
    return frame;
  });
  std::vector<uint8_t> image(25600 + 1024, 0xEE);
  ASSERT_EQ(t.ReadImage(image.data(), 25000, true), kTransportOk);
  for (std::size_t i = 0; i < 25000; ++i) ASSERT_EQ(image[i], static_cast<uint8_t>(i * 7 + 1)) << i;
  EXPECT_EQ(image[25087], 0) << "rounded up to 25088 bytes";
  EXPECT_EQ(image[25088], 0xEE);
  std::vector<uint32_t> bulks;
  for (const auto& r : reader->traffic()) {
    if (r.ioctl == platform::kIoctlBulkRead) bulks.push_back(r.length);
  }
  EXPECT_EQ(bulks, (std::vector<uint32_t>{25088}));
  const std::vector<Req> expected = {{0, 0x03, 0, 0, 0}, {0, 0x02, 0, 0, 0}};
  EXPECT_EQ(requestsOf(*reader), expected);
}

// An ioctl code with no table entry returns true at once. It takes no lock, sends nothing and
// leaves the bytes-returned value as it was.
TEST_F(FrameworkOpen, ACallWithoutTableEntrySucceedsAtOnceWithoutAClaim) {
  const auto before = framework.counters();
  uint32_t returned = 77;
  EXPECT_TRUE(t.IoControl(0, platform::kIoctlClaim, nullptr, 0, nullptr, 0, &returned, nullptr));
  EXPECT_EQ(returned, 77u) << "bytes-returned is not written";
  EXPECT_EQ(framework.counters().locks, before.locks);
  EXPECT_EQ(framework.counters().controls, before.controls);
  EXPECT_TRUE(reader->traffic().empty());
}

// Two claims take one unit lock and one mutex hold. A request inside the claim adds no lock. Only
// the release that brings the count back to 0 unlocks the unit and frees the mutex.
TEST_F(FrameworkOpen, ClaimsNestAroundOneUnitLockAndOneMutexHold) {
  const std::string name = t.mutexName();
  const auto before = framework.counters();
  ASSERT_EQ(t.Claim(), kTransportOk);
  ASSERT_EQ(t.Claim(), kTransportOk);
  EXPECT_EQ(t.lockCount(), 2);
  EXPECT_EQ(framework.counters().locks, before.locks + 1);
  EXPECT_FALSE(mutexFree(name));
  uint32_t value = 0;
  ASSERT_EQ(t.QueryByte(&value), kTransportOk);  // inside the claim: no further lock
  EXPECT_EQ(framework.counters().locks, before.locks + 1);

  ASSERT_EQ(t.Release(), kTransportOk);
  EXPECT_EQ(framework.counters().unlocks, before.unlocks);
  EXPECT_FALSE(mutexFree(name));
  ASSERT_EQ(t.Release(), kTransportOk);
  EXPECT_EQ(framework.counters().unlocks, before.unlocks + 1);
  EXPECT_EQ(framework.counters().lockedUnits, 0u);
  EXPECT_TRUE(mutexFree(name));
}

// Reopening with keepClaimed leaves exactly one claim. Unlike the direct transport, CloseReader
// drops the count to 0 and releases the mutex.
TEST_F(FrameworkOpen, OpenWithKeepClaimedLeavesOneClaim) {
  ASSERT_EQ(t.OpenReader(0, true), kTransportOk);
  EXPECT_EQ(t.lockCount(), 1);
  EXPECT_EQ(framework.counters().lockedUnits, 1u);
  EXPECT_TRUE(t.holdsMutex());
  t.CloseReader();
  EXPECT_EQ(t.lockCount(), 0);
  EXPECT_FALSE(t.holdsMutex());
  EXPECT_TRUE(mutexFree(t.mutexName())) << "the mutex record stays until the next connect, unheld";
}

// When the unit lock is refused, the mutex already taken for the claim is handed back and the
// count stays 0. The next claim succeeds.
TEST_F(FrameworkOpen, ARefusedUnitLockFailsTheClaimAndHandsTheMutexBack) {
  framework.failNext(platform::kFrameworkLockUnitName);
  EXPECT_EQ(t.Claim(), kDriverFailed);
  EXPECT_EQ(t.lockCount(), 0);
  EXPECT_TRUE(mutexFree(t.mutexName()));
  EXPECT_EQ(t.Claim(), kTransportOk);
  t.Release();
}

// A refused control operation makes QueryByte return kQueryByteFailed, and the claim taken for
// that call is still released.
TEST_F(FrameworkOpen, ARejectedControlOperationFailsTheRequestAndReleasesTheClaim) {
  framework.failNext(platform::kFrameworkControlUnitName);
  uint32_t value = 0;
  EXPECT_EQ(t.QueryByte(&value), kQueryByteFailed);
  EXPECT_EQ(t.lockCount(), 0);
  EXPECT_EQ(framework.counters().lockedUnits, 0u);
  EXPECT_EQ(t.QueryByte(&value), kTransportOk);
}

TEST_F(FrameworkOpen, AClosedTransportSendsNothingAndReportsSuccess) {
  t.CloseReader();
  const auto before = framework.counters();
  EXPECT_EQ(t.SetSensorSwitch(true), kTransportOk);
  EXPECT_EQ(framework.counters().controls, before.controls);
  EXPECT_TRUE(reader->traffic().empty());
}

// --- Releasing only what is held ----------------------------------------------------------------

TEST_F(FrameworkOpen, AReleaseWithoutAClaimLeavesAnotherHoldersClaimAlone) {
  // The first transport holds the claim for the whole test, so the second one meets a held unit
  // and a held mutex.
  ASSERT_EQ(t.Claim(), kTransportOk);
  const auto held = framework.counters();
  FrameworkTransport other;
  ASSERT_EQ(other.Connect(0, 0), kTransportOk);
  // A release at count 0 does nothing, so it cannot undo the first transport's claim.
  EXPECT_EQ(other.Release(), kTransportOk);
  EXPECT_EQ(other.lockCount(), 0);
  // On this thread the mutex is had again at once, but the framework refuses the
  // unit held by the first session; the failed open then releases, freeing nothing.
  EXPECT_EQ(other.OpenReader(0, false), kDriverFailed);
  // From another thread the claim is busy after its wait, and frees nothing either.
  int32_t fromThread = -1;
  // The thread is joined before fromThread is read, so the result is complete when it is checked.
  std::thread([&] { fromThread = other.OpenReader(0, false); }).join();
  EXPECT_EQ(fromThread, kClaimedByOther);
  EXPECT_EQ(framework.counters().unlocks, held.unlocks);
  EXPECT_EQ(framework.counters().lockedUnits, 1u);
  EXPECT_TRUE(t.holdsMutex());
  EXPECT_FALSE(mutexFree(t.mutexName()));

  // Once the first transport releases, the second can open and keep its claim.
  ASSERT_EQ(t.Release(), kTransportOk);
  EXPECT_TRUE(mutexFree(t.mutexName()));
  ASSERT_EQ(other.OpenReader(0, true), kTransportOk);
  EXPECT_EQ(other.lockCount(), 1);
  other.CloseReader();
}

// Destroying another framework transport and a factory-made transport does not unbind the library
// this transport still uses.
TEST_F(FrameworkOpen, TheEndOfAnotherTransportLeavesThisOneWorking) {
  {
    FrameworkTransport other;
    const auto made = CreateTransport();
    ASSERT_TRUE(made->IsFrameworkTransport());
  }
  ASSERT_TRUE(platform::frameworkBound());
  uint32_t value = 0;
  ASSERT_EQ(t.QueryByte(&value), kTransportOk);
  EXPECT_EQ(value, 0x5Au);
  EXPECT_EQ(requestsOf(*reader).size(), 1u) << "the request reached the reader";
}

// --- A framework without some entry points ---------------------------------------------------------

class FrameworkWithoutControl : public FrameworkFixture {
 protected:
  // Setting the library path in the constructor makes it take effect before the fixture's SetUp
  // and the test body run.
  FrameworkWithoutControl() : partial(sim::kSimFrameworkNoControlModulePath) {
    SetFrameworkLibraryPath(partial.path().c_str());
  }
  sim::SimFramework partial;
};

// Without the control entry point, claims rest on the mutex alone. The identity is never read, so
// the vendor id stays 0. A table ioctl returns true with zero bytes returned and reaches no
// reader. Close still frees the mutex.
TEST_F(FrameworkWithoutControl, ClaimsWithTheMutexAloneAndCallsDoNothing) {
  auto reader = partial.attach(0);
  ASSERT_NE(reader, nullptr);
  ASSERT_TRUE(CreateTransport()->IsFrameworkTransport());
  FrameworkTransport t;
  ASSERT_EQ(t.OpenReader(0, true), kTransportOk);
  EXPECT_TRUE(t.holdsMutex());
  TransportDescription d;
  t.Describe(&d);
  EXPECT_EQ(d.vendorId, 0u) << "no control operation: the descriptor stays zero";
  uint32_t returned = 99;
  uint8_t word[4] = {};
  EXPECT_TRUE(t.IoControl(0, platform::kIoctlResetFlag, nullptr, 0, word, 4, &returned, nullptr));
  EXPECT_EQ(returned, 0u);
  EXPECT_TRUE(reader->traffic().empty());
  t.CloseReader();
  EXPECT_FALSE(t.holdsMutex());
}

}  // namespace
}  // namespace ridgekit::transport
