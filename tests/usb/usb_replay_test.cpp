// A recorded reader: the USB traffic of one image read (the reader's arrival with
// its serial number, the identifier read at open, the claim, the start request,
// the bulk transfers of a 20480-byte frame, the finish request), replayed by
// umockdev in order with no handler and no simulated reader behind it.
//
// The recording is tests/usb/data/image_read.pcap (usbmon records as umockdev
// replays them). To make it again from the simulated reader:
//   RIDGEKIT_RECORD_USB_REPLAY=tests/usb/data/image_read.pcap LD_PRELOAD=libumockdev-preload.so.0
//     build/dev/tests/ridgekit_usb_tests --gtest_filter='UsbReplay.*'
// (in the sanitizer build with ASan's runtime first in LD_PRELOAD, as CTest does).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/usb_backend.h"
#include "sim/sim_reader.h"
#include "tests/usb/usb_testbed.h"
#include "transport/direct_transport.h"
#include "transport/transport_codes.h"

namespace ridgekit::testing_support {
namespace {

constexpr int32_t kFrameBytes = 20480;
const char* const kIdentifier = "RKUSB0000000071";

uint8_t patternAt(std::size_t i) { return static_cast<uint8_t>(i * 13 + i / 509); }

struct ReadResult {
  std::string identifier;
  int32_t claim = -1, read = -1, release = -1;
  std::vector<uint8_t> image;
};

// The recorded sequence, the same when recorded and when replayed.
ReadResult readOnce() {
  ReadResult r;
  const auto usb = platform::usbReaders();
  if (usb.size() != 1 || usb[0].index < 0 || usb[0].serial != "RKUSB-0001") return r;
  transport::DirectTransport t;
  if (t.OpenReader(static_cast<uint16_t>(usb[0].index), false) != transport::kTransportOk) return r;
  transport::TransportDescription d;
  t.Describe(&d);
  r.identifier = d.identifier;
  const uint32_t block = 76800;
  t.SetBlockSize(&block);
  r.claim = t.Claim();
  r.image.assign(kFrameBytes + 1024, 0);
  r.read = t.ReadImage(r.image.data(), kFrameBytes, false);
  r.image.resize(kFrameBytes);
  r.release = t.Release();
  t.CloseReader();
  return r;
}

class UsbReplay : public ::testing::Test {
 protected:
  UsbReplay() { platform::stopUsbReaders(); }
  ~UsbReplay() override { platform::stopUsbReaders(); }
  UsbTestbed testbed;
};

TEST_F(UsbReplay, TheRecordedImageReadReplaysWithoutAHandler) {
  const char* recordTo = std::getenv("RIDGEKIT_RECORD_USB_REPLAY");
  ReadResult r;
  if (recordTo != nullptr) {
    sim::SimReaderConfig config;
    config.identifier = kIdentifier;
    auto reader = std::make_shared<sim::SimReader>(config);
    reader->setFrameSource([](const sim::SimReader&, bool) {
      std::vector<uint8_t> frame(kFrameBytes);
      for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = patternAt(i);
      return frame;
    });
    const int device = testbed.add({}, reader);
    testbed.record(device, true);
    r = readOnce();
    ASSERT_TRUE(testbed.writeRecording(device, recordTo));
  } else {
    testbed.addReplayed({}, std::string(RIDGEKIT_SOURCE_DIR) + "/tests/usb/data/image_read.pcap");
    r = readOnce();
  }
  EXPECT_EQ(r.identifier, kIdentifier);
  EXPECT_EQ(r.claim, transport::kTransportOk);
  EXPECT_EQ(r.read, transport::kTransportOk);
  EXPECT_EQ(r.release, transport::kTransportOk);
  ASSERT_EQ(r.image.size(), static_cast<std::size_t>(kFrameBytes));
  for (std::size_t i = 0; i < r.image.size(); ++i) {
    ASSERT_EQ(r.image[i], patternAt(i)) << "at byte " << i;
  }
}

}  // namespace
}  // namespace ridgekit::testing_support
