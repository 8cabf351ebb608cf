// The reader face on readers that the biometric framework owns.
#include <gtest/gtest.h>

#include <string>

#include "ridgekit/reader.h"
#include "sim/sim_reader_bay.h"
#include "tests/support/framework_fixture.h"
#include "tests/support/handle_guard.h"
#include "transport/framework_transport.h"

namespace ridgekit::reader {
namespace {

using testsupport::Handles;

class FrameworkReaderFace : public testsupport::FrameworkFixture {};

TEST_F(FrameworkReaderFace, EnumeratesOpensAndClosesReadersReachedThroughTheFramework) {
  framework.attach(0);
  framework.attach(4);
  bay.attach(1);  // on the driver: not looked at while the framework serves the family
  Handles handles;
  ReaderHandle* h = handles.make();
  int32_t count = -1;
  const DeviceInfo* list = nullptr;
  ASSERT_EQ(h->ops->Enumerate(h, &count, &list), ReaderStatusOk);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(list[0].position, 0);
  EXPECT_EQ(std::string(list[0].identifier), sim::simReaderIdentifier(0));
  EXPECT_EQ(list[1].position, 1);
  EXPECT_EQ(std::string(list[1].identifier), sim::simReaderIdentifier(4));

  ASSERT_EQ(h->ops->Open(h, 4, 0), ReaderStatusOk);
  ReaderProperties p{};
  ASSERT_EQ(h->ops->GetProperties(h, &p), ReaderStatusOk);
  EXPECT_EQ(p.vendorId, sim::kSimFamilyVendorId);
  EXPECT_EQ(framework.counters().lockedUnits, 0u) << "the open keeps no claim";
  // Enumerating through the open reader claims it meanwhile. The probe of its own
  // index then has the mutex at once (same thread) but the framework refuses a
  // second session the unit the device's session holds: only the other reader is listed.
  ASSERT_EQ(h->ops->Enumerate(h, &count, &list), ReaderStatusOk);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(std::string(list[0].identifier), sim::simReaderIdentifier(0));
  EXPECT_EQ(framework.counters().lockedUnits, 0u);
  EXPECT_EQ(h->ops->Close(h), ReaderStatusOk);
  EXPECT_EQ(framework.counters().openSessions, 0u);

  EXPECT_EQ(h->ops->Open(h, AnyReaderIndex, 0), ReaderStatusOk);
  EXPECT_EQ(h->ops->Open(h, 3, 0), ReaderStatusNotFound);
}

TEST_F(FrameworkReaderFace, AReaderHeldByAnotherUserIsBusy) {
  framework.attach(0);
  transport::FrameworkTransport other;
  ASSERT_EQ(other.OpenReader(0, true), 0);
  Handles handles;
  ReaderHandle* h = handles.make();
  EXPECT_EQ(h->ops->Open(h, 0, 0), ReaderStatusNotFound) << "the probe cannot open it";
  other.Release();
  EXPECT_EQ(h->ops->Open(h, 0, 0), ReaderStatusOk);
}

}  // namespace
}  // namespace ridgekit::reader
