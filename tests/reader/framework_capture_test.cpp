// The whole reader face over the biometric framework: a handle opens a reader
// that the framework owns and captures a corrected image through it.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "reader/family_device.h"
#include "reader/reader_handle.h"
#include "tests/support/framework_fixture.h"
#include "tests/support/handle_guard.h"

namespace ridgekit::reader {
namespace {

class FrameworkCapture : public testsupport::FrameworkFixture {};

TEST_F(FrameworkCapture, OpenAndCaptureThroughTheFramework) {
  auto reader = framework.attach(0);
  ASSERT_NE(reader, nullptr);
  testsupport::Handles handles;
  ReaderHandle* h = handles.make();
  ASSERT_EQ(h->ops->Open(h, 0, 0), ReaderStatusOk);
  auto* device = dynamic_cast<FamilyDevice*>(DeviceOf(h));
  ASSERT_NE(device, nullptr);
  // Snapshot taken after the open, so the later comparison counts only the capture's requests.
  const uint32_t controlsAtOpen = framework.counters().controls;
  EXPECT_GT(controlsAtOpen, 0u) << "the open's requests went through the framework";

  reader->placeFinger();
  constexpr uint8_t kSentinel = 0xA5;
  // Every byte starts as 0xA5, so the check passes if the capture overwrote any of them.
  std::vector<uint8_t> image(300 * 400, kSentinel);
  ASSERT_EQ(h->ops->CaptureImage(h, image.data()), ReaderStatusOk);
  EXPECT_FALSE(std::all_of(image.begin(), image.end(), [](uint8_t v) { return v == kSentinel; }))
      << "the corrected image reached the host's buffer";
  EXPECT_GT(framework.counters().controls, controlsAtOpen) << "the frame was read through the framework";
  // After CaptureImage returns, the device's claim count is back to zero.
  EXPECT_EQ(device->transport()->claimCount(), 0) << "no claim is left behind";

  EXPECT_EQ(h->ops->Close(h), ReaderStatusOk);
  // Closing leaves no unit locked in the framework.
  EXPECT_EQ(framework.counters().lockedUnits, 0u);
}

}  // namespace
}  // namespace ridgekit::reader
