/*
 * Tests the reader handle entry points against simulated readers: the family vendor id, the host
 * folder and window-message settings, the handle registry, the forwarded operations of a handle
 * with no device, and the Enumerate, Open and Close path. Handles are created into
 * HandleRegistry::instance(), which every test shares, so the registry tests measure counts
 * against the count found at their start. The fixture tests attach simulated readers at bay
 * positions before making handles. They then check what Open and Enumerate did through the
 * reader's recorded ioctl traffic, its claim owner and its count of open connections.
 */
#include "reader/reader_handle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/folders.h"
#include "platform/io_control_codes.h"
#include "platform/window_message.h"
#include "reader/handle_registry.h"
#include "reader/reader_family.h"
#include "sim/sim_frame.h"
#include "sim/sim_optics.h"
#include "sim/sim_reader_protocol.h"
#include "tests/support/handle_guard.h"
#include "tests/support/sim_fixture.h"
#include "transport/direct_transport.h"

namespace ridgekit::reader {
namespace {

using testsupport::Handles;
using testsupport::SimFixture;

// The Open tests depend on this equality, since Open refuses readers of another vendor.
TEST(ReaderFamily, SimulatedReadersAnswerWithTheFamilysVendor) { EXPECT_EQ(sim::kSimFamilyVendorId, kFamilyVendorId); }

// Holds the last message the sink received; recordMessage fills it, and it starts at zero so a
// missing post shows.
struct SeenMessage {
  uint32_t message = 0;
  uintptr_t first = 0;
};

// A named function: a lambda does not convert to the callee-cleans pointer on Win32.
void RIDGEKIT_CALL recordMessage(void* data, void*, uint32_t message, uintptr_t first, uintptr_t) {
  *static_cast<SeenMessage*>(data) = SeenMessage{message, first};
}

// SetDocumentsFolders overrides the platform folder lookups until it is called again with nulls.
TEST(HostSettings, DocumentsFoldersAndMessageSinkReachThePlatform) {
  SetDocumentsFolders("/tmp/rk-user", "/tmp/rk-common");
  EXPECT_EQ(platform::folderPath(platform::Folder::UserDocuments, false), "/tmp/rk-user");
  EXPECT_EQ(platform::folderPath(platform::Folder::CommonDocuments, false), "/tmp/rk-common");
  SetDocumentsFolders(nullptr, nullptr);
  // After the reset the lookup must no longer return the override; the test does not pin the
  // default path.
  EXPECT_NE(platform::folderPath(platform::Folder::UserDocuments, false), "/tmp/rk-user");

  SeenMessage seen;
  // With a sink installed, postWindowMessage reports success and hands the message and its first
  // argument to recordMessage.
  SetWindowMessageSink(recordMessage, &seen);
  int window = 0;
  EXPECT_TRUE(platform::postWindowMessage(&window, ReaderFingerEventMessage, ReaderFingerPlaced, 0));
  SetWindowMessageSink(nullptr, nullptr);
  // Once the sink is removed, posting fails and seen keeps the values from the earlier post.
  EXPECT_FALSE(platform::postWindowMessage(&window, ReaderFingerEventMessage, ReaderFingerPlaced, 0));
  EXPECT_EQ(seen.message, static_cast<uint32_t>(ReaderFingerEventMessage));
  // ReaderFingerPlaced was passed as the first argument, so this pins its value to 1.
  EXPECT_EQ(seen.first, 1u);
}

// --- Handle registry -------------------------------------------------------------------------

TEST(HandleRegistry, DestroyingKeepsTheOthersInCreationOrder) {
  // The registry is one object for the whole process, so every count here is relative to base.
  HandleRegistry& reg = HandleRegistry::instance();
  const std::size_t base = reg.count();
  ReaderHandle* a = nullptr;
  ReaderHandle* b = nullptr;
  ReaderHandle* c = nullptr;
  // Each creation returns 0 and stores its first argument as the handle's tag, which is checked
  // for b.
  ASSERT_EQ(CreateReaderHandle(1, &a), 0);
  ASSERT_EQ(CreateReaderHandle(2, &b), 0);
  ASSERT_EQ(CreateReaderHandle(3, &c), 0);
  EXPECT_EQ(b->tag, 2u);
  ASSERT_EQ(reg.count(), base + 3);
  // Removing the middle entry closes the gap without reordering: c moves down to base + 1 behind
  // a.
  EXPECT_EQ(DestroyReaderHandle(b), 0);
  ASSERT_EQ(reg.count(), base + 2);
  EXPECT_EQ(reg.at(base), a);
  EXPECT_EQ(reg.at(base + 1), c);

  // A handle that was never registered and a null pointer are both accepted with status 0 and
  // remove nothing.
  ReaderHandle stranger{nullptr, 0};
  EXPECT_EQ(DestroyReaderHandle(&stranger), 0);
  EXPECT_EQ(DestroyReaderHandle(nullptr), 0);
  EXPECT_EQ(reg.count(), base + 2);
  // The ops table's Destroy entry unregisters the handle just as DestroyReaderHandle does.
  a->ops->Destroy(a);  // the table's own destruction entry
  DestroyReaderHandle(c);
  EXPECT_EQ(reg.count(), base);
}

// The registry is filled up to ReaderHandleCapacity, counting any handles other tests left, and
// then one more is requested.
TEST(HandleRegistry, CreationBeyondTheCapacityFailsWithoutAnEntry) {
  HandleRegistry& reg = HandleRegistry::instance();
  std::vector<ReaderHandle*> made;
  while (reg.count() < ReaderHandleCapacity) {
    ReaderHandle* h = nullptr;
    ASSERT_EQ(CreateReaderHandle(0, &h), 0);
    made.push_back(h);
  }
  // A non-null sentinel shows that the failing call clears the out pointer instead of leaving it
  // alone.
  ReaderHandle* extra = reinterpret_cast<ReaderHandle*>(0x1);
  // Overflow returns 1 rather than a named status, and no entry is added.
  EXPECT_EQ(CreateReaderHandle(0, &extra), 1);
  EXPECT_EQ(extra, nullptr);
  EXPECT_EQ(reg.count(), static_cast<std::size_t>(ReaderHandleCapacity));
  // The registry is full here, yet a null out pointer gives InvalidArgument and not 1, so the
  // argument is checked before the capacity.
  EXPECT_EQ(CreateReaderHandle(0, nullptr), ReaderStatusInvalidArgument);
  // Destroying the created handles brings the registry back to the size it had before this test.
  for (ReaderHandle* h : made) DestroyReaderHandle(h);
}

// --- Empty handles ---------------------------------------------------------------------------

TEST(EmptyHandle, EveryForwardedOperationReturnsTwoAndTouchesNothing) {
  // The support helper makes registered handles; this one has never been opened.
  Handles handles;
  ReaderHandle* h = handles.make();
  const ReaderHandleOps& o = *h->ops;
  ReaderProperties props;
  // The output buffers are filled with marker bytes, so any write by a failing operation would
  // show up.
  std::memset(&props, 0xAB, sizeof props);
  uint8_t buf[16];
  std::memset(buf, 0xCD, sizeof buf);
  int32_t w = -7;
  int32_t hh = -8;
  uint32_t value = 0x1234;
  ReaderRect rect{1, 2, 3, 4};
  // One call per forwarded entry of the table; each one must return ReaderStatusFailed when the
  // handle has no device.
  const std::vector<int32_t> results = {
      o.CaptureImage(h, buf),
      o.GetLastStatus(h),
      o.GetProperties(h, &props),
      o.ShowCaptureDialog(h, nullptr),
      o.SendCommand20(h),
      o.SetExposure(h, 1, 2),
      o.SetLevel(h, 50),
      o.SetValue16(h, 1),
      o.Unsupported10(h, 1),
      o.SetSensorActive(h, 1),
      o.Unsupported12(h, 1, 2),
      o.SetGain(h, 100),
      o.Unsupported14(h, 1),
      o.Unsupported15(h, 1),
      static_cast<int32_t>(o.GetOption(h, ReaderOptionFrameCount)),
      o.Unsupported18(h, 1),
      o.SetCallback(h, ReaderCallbackFinger, nullptr, nullptr),
      o.Unsupported20(h),
      o.CaptureLoopToWindow(h, buf, 100, nullptr, 50),
      o.CaptureLoopToContext(h, buf, 100, nullptr, &rect, 50),
      o.CaptureLoopDefault(h, buf, 100, nullptr),
      o.Unsupported24(h),
      o.GetReaderInfo(h, ReaderInfoTypeReaderInfo, buf),
      o.Unsupported28(h, 1, 2),
      o.Unsupported29(h, 1, 2),
      o.Unsupported30(h, 1, 2),
      o.StartFingerEvents(h, 1, nullptr, 0),
      o.CommitSettings(h),
      o.GetImageAtResolution(h, 500, sizeof buf, buf),
      o.ResolutionOperation(h, 500, 0, 0),
      o.Unsupported35(h, 1, 2),
      o.DeviceParameter(h, ReaderParamIdentifierLength, &value),
      o.ReportSizeForResolution(h, 500, &w, &hh),
      o.Unsupported38(h, 1, 2, 3),
  };
  // SetOption has no return value, so it is only called here, to exercise that entry as well.
  o.SetOption(h, ReaderOptionFrameCount, 1);  // no result
  EXPECT_EQ(results.size(), 34u);             // positions 2..38 without 16, 25 and 26
  for (std::size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i], ReaderStatusFailed) << "entry " << i;
  for (uint8_t byte : buf) EXPECT_EQ(byte, 0xCD);
  // The width still holds the 0xAB fill, so GetProperties wrote nothing.
  EXPECT_EQ(props.width, static_cast<int32_t>(0xABABABAB));
  EXPECT_EQ(w, -7);
  EXPECT_EQ(hh, -8);
  EXPECT_EQ(value, 0x1234u);
  // Close succeeds without a device, unlike the forwarded operations.
  EXPECT_EQ(o.Close(h), ReaderStatusOk);
}

// --- Enumeration and opening -----------------------------------------------------------------

class ReaderEntry : public SimFixture {
 protected:
  // Attaches a reader with the given vendor and product and the identifier FOREIGN<index>, so it
  // can be found in the enumeration list.
  std::shared_ptr<sim::SimReader> attachForeign(uint16_t index, uint16_t vendor, uint16_t product) {
    sim::SimReaderConfig config;
    config.vendorId = vendor;
    config.productId = product;
    config.identifier = "FOREIGN" + std::to_string(index);
    return bay.attach(index, config);
  }
  // Bay index of the device the handle opened, read through DeviceOf; this is only valid after a
  // successful Open.
  static uint32_t openedIndex(ReaderHandle* h) { return DeviceOf(h)->description().index; }
  Handles handles;
};

// With an empty bay Enumerate still returns 0 and a list pointer.
TEST_F(ReaderEntry, WithNoReaderEnumerationIsEmptyAndOpenFails) {
  ReaderHandle* h = handles.make();
  int32_t count = -1;
  const DeviceInfo* list = nullptr;
  ASSERT_EQ(h->ops->Enumerate(h, &count, &list), 0);
  EXPECT_EQ(count, 0);
  ASSERT_NE(list, nullptr);
  // The list is cleared even when nothing is found: its first 200 bytes must all be zero.
  const std::vector<uint8_t> zeros(200, 0);
  EXPECT_EQ(std::memcmp(list, zeros.data(), 200), 0);
  // Both the any-index mark and an explicit index fail with NotFound, and the handle keeps no
  // device.
  EXPECT_EQ(h->ops->Open(h, AnyReaderIndex, 0), ReaderStatusNotFound);
  EXPECT_EQ(h->ops->Open(h, 0, 0), ReaderStatusNotFound);
  EXPECT_EQ(DeviceOf(h), nullptr);
}

TEST_F(ReaderEntry, EnumerationCountsFoundReadersAndListsForeignOnes) {
  bay.attach(1);
  attachForeign(4, 0x1234, 0x2220);
  // A family reader of its own configuration, with its calibration record in memory.
  auto sixth = bay.attach(6, sim::SimReaderConfig{.productId = 0x2240, .identifier = "SIXTH-READER-06"});
  sim::SimSensor::install(*sixth, sim::opticsForReader(6));
  attachForeign(9, sim::kSimFamilyVendorId, 0x2221);
  ReaderHandle* h = handles.make();
  int32_t count = 0;
  const DeviceInfo* list = nullptr;
  ASSERT_EQ(h->ops->Enumerate(h, &count, &list), 0);
  // Enumerate counts every attached reader, foreign ones included; each position is its place in
  // the list, 0 to 3, not its bay index.
  ASSERT_EQ(count, 4);
  const char* ids[] = {"RKSIM0000000001", "FOREIGN4", "SIXTH-READER-06", "FOREIGN9"};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(list[i].position, i);
    EXPECT_STREQ(list[i].identifier, ids[i]);
  }
  // Refused by Open: a foreign vendor, and a product outside the three.
  EXPECT_EQ(h->ops->Open(h, 4, 0), ReaderStatusNotFound);
  EXPECT_EQ(DeviceOf(h), nullptr);
  EXPECT_EQ(h->ops->Open(h, 9, 0), ReaderStatusNotFound);
  // Product 0x2240 from the family vendor is accepted, and the device reports bay index 6.
  EXPECT_EQ(h->ops->Open(h, 6, 0), ReaderStatusOk);
  EXPECT_EQ(openedIndex(h), 6u);

  // The next enumeration starts from a cleared list, also through an open handle.
  bay.detach(1);
  bay.detach(4);
  bay.detach(9);
  // Only bay 6 is left: the count drops to 1, and the entry after it is zeroed rather than kept
  // from the four-entry list.
  ASSERT_EQ(h->ops->Enumerate(h, &count, &list), 0);
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(list[0].identifier, "SIXTH-READER-06");
  EXPECT_EQ(list[1].position, 0);
  EXPECT_EQ(list[1].identifier[0], '\0');
}

// Enumerating while a device is open wraps the scan in one claim and one release of that reader.
TEST_F(ReaderEntry, EnumerationThroughAnOpenHandleRunsWhileClaimed) {
  auto reader = bay.attach(0);
  ReaderHandle* h = handles.make();
  ASSERT_EQ(h->ops->Open(h, 0, 0), 0);
  // Traffic from Open is dropped, so only the ioctls issued by Enumerate are examined.
  reader->clearTraffic();
  int32_t count = 0;
  const DeviceInfo* list = nullptr;
  ASSERT_EQ(h->ops->Enumerate(h, &count, &list), 0);
  EXPECT_EQ(count, 1);
  const auto traffic = reader->traffic();
  ASSERT_GE(traffic.size(), 2u);
  EXPECT_EQ(traffic.front().ioctl, platform::kIoctlClaim);
  EXPECT_EQ(traffic.back().ioctl, platform::kIoctlRelease);
}

// The any-index mark and indices with no reader behind them (10, 12345, -1) all open the first
// reader, bay 3, instead of failing.
TEST_F(ReaderEntry, AnyIndexOpensTheFirstReaderThatOpens) {
  bay.attach(3);
  bay.attach(5);
  for (int32_t index : {int32_t{AnyReaderIndex}, 10, 12345, -1}) {
    ReaderHandle* h = handles.make();
    ASSERT_EQ(h->ops->Open(h, index, 0), ReaderStatusOk) << index;
    EXPECT_EQ(openedIndex(h), 3u) << index;
    // Each pass closes its handle before the next pass opens the same reader.
    h->ops->Close(h);
  }
  // An index that has a reader is opened exactly as given.
  ReaderHandle* h = handles.make();
  ASSERT_EQ(h->ops->Open(h, 5, 0), ReaderStatusOk);
  EXPECT_EQ(openedIndex(h), 5u);
}

// The any-index search stops at bay 0, which is foreign, and returns NotFound rather than going on
// to bay 1.
TEST_F(ReaderEntry, AnyIndexTakesTheFirstOpenableEvenWhenItIsForeign) {
  attachForeign(0, 0x1234, 0x2220);
  bay.attach(1);
  ReaderHandle* h = handles.make();
  EXPECT_EQ(h->ops->Open(h, AnyReaderIndex, 0), ReaderStatusNotFound);
  EXPECT_EQ(h->ops->Open(h, 1, 0), ReaderStatusOk);
}

// A second Open on the same handle first destroys its current device, so a failing second Open
// leaves the handle with none.
TEST_F(ReaderEntry, OpenReplacesTheOldDeviceEvenWhenTheNewOpenFails) {
  auto reader = bay.attach(2);
  ReaderHandle* h = handles.make();
  ASSERT_EQ(h->ops->Open(h, 2, 0), ReaderStatusOk);
  EXPECT_EQ(reader->openConnections(), 1u);
  EXPECT_EQ(h->ops->Open(h, 7, 0), ReaderStatusNotFound);
  EXPECT_EQ(reader->openConnections(), 0u) << "the old device was destroyed and closed its reader";
  EXPECT_EQ(DeviceOf(h), nullptr);
  // Without a device the handle reports Failed, as an empty handle does.
  EXPECT_EQ(h->ops->GetLastStatus(h), ReaderStatusFailed);
}

TEST_F(ReaderEntry, OpenClaimsAndReleasesAndCloseLetsGo) {
  auto reader = bay.attach(0);
  ReaderHandle* h = handles.make();
  ASSERT_EQ(h->ops->Open(h, 0, 0), ReaderStatusOk);
  // One driver claim around the whole set-up: claimed first, released last, with the
  // reset indicator looked at right after the claim.
  std::vector<uint32_t> calls;
  for (const auto& r : reader->traffic()) {
    if (r.ioctl == platform::kIoctlClaim || r.ioctl == platform::kIoctlRelease ||
        r.ioctl == platform::kIoctlResetFlag) {
      calls.push_back(r.ioctl);
    }
  }
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls.front(), platform::kIoctlClaim);
  EXPECT_EQ(calls[1], platform::kIoctlResetFlag);
  EXPECT_EQ(calls.back(), platform::kIoctlRelease);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), platform::kIoctlClaim), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), platform::kIoctlRelease), 1);
  EXPECT_EQ(reader->claimOwner(), 0u);
  // Open set these on the transport for the default simulated reader.
  EXPECT_EQ(DeviceOf(h)->transport()->sensorBusAddress(), 55u);
  EXPECT_EQ(DeviceOf(h)->transport()->blockSize(), 76800u);
  ReaderProperties p{};
  ASSERT_EQ(h->ops->GetProperties(h, &p), 0);
  // GetProperties reports the default reader's 300 by 400 image and the family's vendor and
  // product.
  EXPECT_EQ(p.anyIndexMark, AnyReaderIndex);
  EXPECT_EQ(p.width, 300);
  EXPECT_EQ(p.height, 400);
  EXPECT_EQ(p.vendorId, kFamilyVendorId);
  EXPECT_EQ(p.productId, 0x2220u);
  // An unsupported call on an opened device stores its status, and GetLastStatus returns it
  // afterward.
  EXPECT_EQ(h->ops->SetValue16(h, 1), ReaderStatusNotSupported);
  EXPECT_EQ(h->ops->GetLastStatus(h), ReaderStatusNotSupported);
  // Close closes the reader's connection and drops the device; calling Close again still returns
  // Ok.
  EXPECT_EQ(h->ops->Close(h), ReaderStatusOk);
  EXPECT_EQ(reader->openConnections(), 0u);
  EXPECT_EQ(DeviceOf(h), nullptr);
  EXPECT_EQ(h->ops->Close(h), ReaderStatusOk);
}

TEST_F(ReaderEntry, ASecondUserOfTheSameReaderIsBusy) {
  bay.attach(0);
  ReaderHandle* first = handles.make();
  ReaderHandle* second = handles.make();
  ASSERT_EQ(first->ops->Open(first, 0, 0), ReaderStatusOk);
  // The first user is in the middle of an operation: it holds the reader's claim.
  ASSERT_EQ(DeviceOf(first)->transport()->Claim(), 0);
  EXPECT_EQ(second->ops->Open(second, 0, 0), ReaderStatusBusy);
  EXPECT_EQ(second->ops->GetLastStatus(second), ReaderStatusBusy) << "the handle keeps the device";
  EXPECT_FALSE(DeviceOf(second)->transport()->isOpen()) << "the failed open closed the node again";
  DeviceOf(first)->transport()->Release();
  // Once the claim is released, the same handle can open the reader.
  EXPECT_EQ(second->ops->Open(second, 0, 0), ReaderStatusOk);
}

TEST_F(ReaderEntry, ClaimAndResetFailuresDuringOpen) {
  auto reader = bay.attach(0);
  ReaderHandle* h = handles.make();
  // A claim failure during Open gives Failed.
  reader->failIoControl(platform::kIoctlClaim);
  EXPECT_EQ(h->ops->Open(h, 0, 0), ReaderStatusFailed);
  reader->failIoControl(platform::kIoctlResetFlag);
  // A failing reset-flag check gives NotFound, and the claim taken before it is still given back.
  EXPECT_EQ(h->ops->Open(h, 0, 0), ReaderStatusNotFound) << "transport code 2 of the reset check";
  EXPECT_EQ(reader->claimOwner(), 0u) << "the claim was given back";
  // A reset seen by the claim: wait until the reader works again, then describe it anew.
  reader->raiseResetFlag(2);
  ASSERT_EQ(h->ops->Open(h, 0, 0), ReaderStatusOk);
  reader->raiseResetFlag(2);
  int32_t count = 0;
  // Enumerate accepts a null list pointer.
  ASSERT_EQ(h->ops->Enumerate(h, &count, nullptr), 0);
  std::size_t queries = 0;
  for (const auto& r : reader->traffic()) queries += r.ioctl == sim::ioctl::kWorkingStateQuery ? 1 : 0;
  EXPECT_EQ(queries, 3u);
}

}  // namespace
}  // namespace ridgekit::reader
