// The device's capture operations on a simulated reader: claim, loop, release,
// and what an unplugged reader or an impatient host leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/support/family_device_fixture.h"

namespace ridgekit::testsupport {
namespace {

constexpr uint8_t kSentinel = 0xA5;

struct Host {
  platform::SimulatedClock* clock = nullptr;
  sim::SimReaderBay* bay = nullptr;
  int32_t calls = 0;
  int32_t answer = 0;
  bool unplugOnFirst = false;
  int32_t lastStatus = 0;
};

// Time passes for the host between frames; it may unplug the reader on the first call.
int32_t RIDGEKIT_CALL hostCallback(void* userData, void* record) {
  auto& h = *static_cast<Host*>(userData);
  ++h.calls;
  h.lastStatus = static_cast<CaptureProgress*>(record)->status;
  h.clock->advance(100);
  if (h.unplugOnFirst && h.calls == 1) h.bay->detach(0);
  return h.answer;
}

class FamilyCaptureTest : public FamilyDeviceFixture {
 protected:
  reader::FamilyDevice* openRaw() {
    bay.attach(0);
    bay.sensorAt(0)->setFinger(1, sim::Placement{});
    reader::FamilyDevice* d = open(0);
    if (d == nullptr) return nullptr;
    uint8_t off = 0;
    d->DeviceParameter(ReaderParamSetCorrectGeometry, &off);  // deliver raw frames: the loop then measures the raw size
    buffer.assign(static_cast<std::size_t>(d->config().rawWidth) * static_cast<std::size_t>(d->config().rawHeight),
                  kSentinel);
    return d;
  }
  bool untouched() const {
    return std::all_of(buffer.begin(), buffer.end(), [](uint8_t v) { return v == kSentinel; });
  }
  std::vector<uint8_t> buffer;
};

TEST_F(FamilyCaptureTest, CaptureOperationsNeedABufferAndAnOpenedReader) {
  Handles local;
  ReaderHandle* unopened = local.make();
  uint8_t pixel = 0;
  EXPECT_NE(unopened->ops->CaptureImage(unopened, &pixel), 0);
  reader::FamilyDevice* d = openRaw();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->CaptureImage(nullptr), ReaderStatusInvalidArgument);
  EXPECT_EQ(d->CaptureLoopDefault(nullptr, 100, nullptr), ReaderStatusInvalidArgument);
}

TEST_F(FamilyCaptureTest, FingerOnTheGlassGivesAFrameThroughTheHandle) {
  reader::FamilyDevice* d = openRaw();
  ASSERT_NE(d, nullptr);
  bay.at(0)->placeFinger();
  EXPECT_EQ(lastHandle->ops->CaptureImage(lastHandle, buffer.data()), ReaderStatusOk);
  EXPECT_FALSE(untouched());
  Host host{&clock, &bay};
  host.answer = 1;  // the host takes the first frame
  lastHandle->ops->SetCallback(lastHandle, ReaderCallbackProgress, hostCallback, &host);
  std::fill(buffer.begin(), buffer.end(), kSentinel);
  EXPECT_EQ(lastHandle->ops->CaptureLoopDefault(lastHandle, buffer.data(), 5000, nullptr), ReaderStatusOk);
  EXPECT_EQ(host.calls, 1);
  EXPECT_FALSE(untouched());
  EXPECT_EQ(lastHandle->ops->GetLastStatus(lastHandle), ReaderStatusOk);
}

TEST_F(FamilyCaptureTest, NoFingerEndsWithTheTimeLimit) {
  reader::FamilyDevice* d = openRaw();
  ASSERT_NE(d, nullptr);
  Host host{&clock, &bay};
  lastHandle->ops->SetCallback(lastHandle, ReaderCallbackProgress, hostCallback, &host);
  EXPECT_EQ(lastHandle->ops->CaptureLoopToWindow(lastHandle, buffer.data(), 1000, nullptr, 50), ReaderStatusTimedOut);
  EXPECT_GE(host.calls, 10);
  EXPECT_TRUE(untouched());
  EXPECT_EQ(lastHandle->ops->CaptureImage(lastHandle, buffer.data()), ReaderStatusNoFinger);
}

TEST_F(FamilyCaptureTest, ReaderUnpluggedMidCaptureEndsWithoutHanging) {
  reader::FamilyDevice* d = openRaw();
  ASSERT_NE(d, nullptr);
  Host host{&clock, &bay};
  host.unplugOnFirst = true;
  lastHandle->ops->SetCallback(lastHandle, ReaderCallbackProgress, hostCallback, &host);
  // The finger is not there yet; the reader goes away at the first progress call.
  const int32_t patient = lastHandle->ops->CaptureLoopToWindow(lastHandle, buffer.data(), 1000, nullptr, 50);
  EXPECT_EQ(patient, ReaderStatusTimedOut);
  EXPECT_NE(host.lastStatus, 0);  // the later steps failed hard
  EXPECT_TRUE(untouched());
  // A host that gives up on the error gets the error itself.
  host = Host{&clock, &bay};
  host.answer = 1;
  const int32_t impatient = lastHandle->ops->CaptureLoopToWindow(lastHandle, buffer.data(), 1000, nullptr, 50);
  EXPECT_NE(impatient, ReaderStatusOk);
  EXPECT_NE(impatient, ReaderStatusTimedOut);
  EXPECT_TRUE(untouched());
}

}  // namespace
}  // namespace ridgekit::testsupport
