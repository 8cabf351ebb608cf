// Real readers on USB, through the unmodified libusb on a umockdev testbed whose
// usbfs requests simulated readers answer: enumeration, opening, capture,
// hot-plug, faults of the bus and of the device, and access rights.
#include "platform/usb_backend.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/device_node.h"
#include "platform/last_error.h"
#include "platform/usb_reader_ids.h"
#include "reader/enumeration.h"
#include "reader/family_device.h"
#include "reader/reader_handle.h"
#include "sim/sim_frame.h"
#include "sim/sim_optics.h"
#include "sim/sim_reader_bay.h"
#include "tests/support/handle_guard.h"
#include "tests/support/sim_fixture.h"
#include "tests/usb/usb_testbed.h"
#include "transport/direct_transport.h"
#include "transport/transport_codes.h"

namespace ridgekit::testing_support {
namespace {

constexpr std::size_t kImageSize = 300 * 400;

class UsbReaderTest : public SimFixture {
 protected:
  // The backend starts afresh on this test's testbed at the first node open, and
  // stops before the testbed goes.
  UsbReaderTest() { platform::stopUsbReaders(); }
  ~UsbReaderTest() override { platform::stopUsbReaders(); }

  // A simulated family reader with the optics of a bay reader at opticsIndex.
  std::shared_ptr<sim::SimReader> simulated(uint16_t opticsIndex, const std::string& identifier,
                                            uint16_t product = 0x2220) {
    sim::SimReaderConfig config;
    config.identifier = identifier;
    config.productId = product;
    auto reader = std::make_shared<sim::SimReader>(config);
    sensors.push_back(sim::SimSensor::install(*reader, sim::opticsForReader(opticsIndex)));
    return reader;
  }

  static const platform::UsbReaderInfo* find(const std::vector<platform::UsbReaderInfo>& list, uint8_t address) {
    const auto it = std::find_if(list.begin(), list.end(), [&](const auto& r) { return r.address == address; });
    return it == list.end() ? nullptr : &*it;
  }

  UsbTestbed testbed;
  std::vector<std::shared_ptr<sim::SimSensor>> sensors;
};

TEST_F(UsbReaderTest, ReadersGetNodesAndTheRestIsSkippedWithAReason) {
  testbed.add({.port = 1, .address = 2}, simulated(0, "RKUSB0000000001"));
  testbed.add({.productId = 0x2240, .serial = "", .port = 2, .address = 3}, simulated(1, "RKUSB0000000002", 0x2240));
  testbed.add({.vendorId = 0x1234, .productId = 0x5678, .port = 3, .address = 4}, nullptr);
  testbed.add({.productId = 0x2230, .bulkIn = false, .port = 4, .address = 5}, nullptr);
  testbed.add({.productId = 0x2230, .interfaceClass = 0x03, .port = 5, .address = 6}, nullptr);
  testbed.add({.descriptorCut = 12, .port = 6, .address = 7}, nullptr);  // shorter than a device descriptor

  const auto usb = platform::usbReaders();
  ASSERT_EQ(usb.size(), 4u) << "the foreign device and the one with a cut descriptor are not listed";
  const auto* first = find(usb, 2);
  const auto* second = find(usb, 3);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->bus, 1);
  EXPECT_EQ(first->port, "1-1");
  EXPECT_EQ(first->serial, "RKUSB-0001");
  EXPECT_EQ(second->serial, "");
  EXPECT_EQ(second->productId, 0x2240);
  for (const auto* r : {first, second}) {
    EXPECT_GE(r->index, 0);
    EXPECT_EQ(r->nodePath, platform::readerNodePath(static_cast<uint16_t>(r->index)));
    EXPECT_EQ(r->problem, "");
  }
  ASSERT_TRUE(find(usb, 5) && find(usb, 6));
  EXPECT_EQ(find(usb, 5)->index, -1);
  EXPECT_NE(find(usb, 5)->problem.find("no bulk IN endpoint"), std::string::npos) << find(usb, 5)->problem;
  EXPECT_NE(find(usb, 6)->problem.find("class 0x03"), std::string::npos) << find(usb, 6)->problem;

  // Enumeration sees exactly the two readers, with what they answer over USB.
  const auto listed = reader::ListReaders();
  ASSERT_EQ(listed.size(), 2u);
  for (const auto& d : listed) {
    const auto* r = static_cast<int32_t>(d.index) == first->index ? first : second;
    EXPECT_EQ(static_cast<int32_t>(d.index), r->index);
    EXPECT_EQ(d.vendorId, 0xD1F7u);
    EXPECT_EQ(d.productId, r->productId);
    EXPECT_EQ(d.releaseNumber, 0x2000u);
    EXPECT_EQ(std::string(d.identifier), r == first ? "RKUSB0000000001" : "RKUSB0000000002");
  }
}

TEST_F(UsbReaderTest, AddedIdsMakeReadersAndBadEntriesAreSkipped) {
  ASSERT_EQ(setenv(platform::kUsbIdsVariable, "abcd:0001, nonsense 12345:1", 1), 0);
  EXPECT_EQ(SetUsbReaderIds("0x1234:0x5678;beef"), 3);
  testbed.add({.vendorId = 0xABCD, .productId = 0x0001, .port = 1, .address = 2}, simulated(0, "RKUSB0000000011"));
  testbed.add({.vendorId = 0x1234, .productId = 0x5678, .port = 2, .address = 3}, simulated(1, "RKUSB0000000012"));
  const auto usb = platform::usbReaders();
  const auto problems = platform::usbReaderIdProblems();
  const auto listed = reader::ListReaders();
  unsetenv(platform::kUsbIdsVariable);
  SetUsbReaderIds(nullptr);

  ASSERT_EQ(usb.size(), 2u);
  EXPECT_EQ(listed.size(), 2u);
  ASSERT_EQ(problems.size(), 3u);
  EXPECT_NE(problems[0].find("'beef'"), std::string::npos) << problems[0];
  EXPECT_NE(problems[1].find("RIDGEKIT_USB_IDS: 'nonsense'"), std::string::npos) << problems[1];
  EXPECT_NE(problems[2].find("'12345:1'"), std::string::npos) << problems[2];
}

TEST_F(UsbReaderTest, ACaptureThroughUsbIsTheSameAsThroughTheSimulatedNode) {
  auto usbReader = simulated(3, "RKUSB0000000021");
  sensors.back()->setFinger(7, sim::Placement{});
  usbReader->placeFinger();
  testbed.add({}, usbReader);
  // The same reader once more, attached directly as a node at index 9.
  auto direct = bay.attach(9, sim::SimReaderConfig{.identifier = "RKUSB0000000022"});
  auto directSensor = sim::SimSensor::install(*direct, sim::opticsForReader(3));
  directSensor->setFinger(7, sim::Placement{});
  direct->placeFinger();

  const auto usb = platform::usbReaders();
  ASSERT_EQ(usb.size(), 1u);
  Handles handles;
  std::vector<uint8_t> images[2];
  const int32_t indices[2] = {usb[0].index, 9};
  for (int i = 0; i < 2; ++i) {
    ReaderHandle* h = handles.make();
    ASSERT_EQ(h->ops->Open(h, indices[i], 0), 0) << "reader " << i;
    images[i].assign(kImageSize, 0);
    ASSERT_EQ(h->ops->CaptureImage(h, images[i].data()), 0) << "reader " << i;
    EXPECT_EQ(h->ops->Close(h), 0);
  }
  EXPECT_TRUE(images[0] == images[1]) << "the USB path changed the image";
  EXPECT_NE(std::count(images[0].begin(), images[0].end(), images[0][0]), static_cast<std::ptrdiff_t>(kImageSize));
  EXPECT_EQ(usbReader->claimOwner(), 0u) << "the claim ended with the close";
  EXPECT_TRUE(eventually([&] { return usbReader->openConnections() == 0; })) << "every USB open was closed";
}

class UsbTransportTest : public UsbReaderTest {
 protected:
  // One reader whose frames are a known byte pattern, opened by a transport.
  void SetUp() override {
    reader = simulated(0, "RKUSB0000000031");
    reader->setFrameSource([](const sim::SimReader&, bool) {
      std::vector<uint8_t> frame(200000);
      for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7 + i / 251);
      return frame;
    });
    device = testbed.add({}, reader);
    const auto usb = platform::usbReaders();
    ASSERT_EQ(usb.size(), 1u);
    index = static_cast<uint16_t>(usb[0].index);
    ASSERT_EQ(transport.OpenReader(index, false), transport::kTransportOk);
    const uint32_t block = 76800;
    transport.SetBlockSize(&block);
  }
  void TearDown() override { transport.CloseReader(); }

  int32_t read(std::vector<uint8_t>& into, int32_t size) {
    into.assign(static_cast<std::size_t>(size) + 1024, 0);
    return transport.ReadImage(into.data(), size, false);
  }
  static bool matchesPattern(const std::vector<uint8_t>& v, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      if (v[i] != static_cast<uint8_t>(i * 7 + i / 251)) return false;
    }
    return true;
  }

  std::shared_ptr<sim::SimReader> reader;
  int device = -1;
  uint16_t index = 0;
  transport::DirectTransport transport;
};

TEST_F(UsbTransportTest, ClaimAndReleaseTakeTheInterface) {
  EXPECT_EQ(reader->claimOwner(), 0u);
  EXPECT_EQ(transport.Claim(), transport::kTransportOk);
  EXPECT_NE(reader->claimOwner(), 0u);
  // A second user of the same reader finds it taken.
  transport::DirectTransport other;
  ASSERT_EQ(other.OpenReader(index, false), transport::kTransportOk);
  EXPECT_EQ(other.Claim(), transport::kClaimedByOther);
  EXPECT_EQ(transport.Release(), transport::kTransportOk);
  EXPECT_EQ(reader->claimOwner(), 0u);
  EXPECT_EQ(other.Claim(), transport::kTransportOk);
  EXPECT_EQ(other.Release(), transport::kTransportOk);
  other.CloseReader();
}

TEST_F(UsbTransportTest, ImageReadsSurviveShortPacketsAndEndOnEmptyOnes) {
  std::vector<uint8_t> image;
  ASSERT_EQ(read(image, 160000), transport::kTransportOk);
  EXPECT_TRUE(matchesPattern(image, 160000));
  reader->setBulkReadLimit(1000);  // every transfer ends with a short packet
  ASSERT_EQ(read(image, 160000), transport::kTransportOk);
  EXPECT_TRUE(matchesPattern(image, 160000));
  reader->setBulkReadLimit(0);
  reader->setZeroByteBulkReads(true);  // only zero-length packets: the read ends and fails
  EXPECT_EQ(read(image, 4096), transport::kRequestFailed);
  reader->setZeroByteBulkReads(false);
  EXPECT_EQ(read(image, 4096), transport::kTransportOk) << "the next read is whole again";
  EXPECT_TRUE(matchesPattern(image, 4096));
}

TEST_F(UsbTransportTest, AStalledRequestFailsAloneAndTheReaderAnswersOn) {
  reader->failRequest(0x16);  // finger contact: the reader stalls the control request
  uint8_t flag = 7;
  EXPECT_EQ(transport.ReadFingerContact(&flag), transport::kRequestFailed);
  EXPECT_EQ(flag, 7);
  reader->placeFinger();
  EXPECT_EQ(transport.ReadFingerContact(&flag), transport::kTransportOk);
  EXPECT_EQ(flag, 1);
  reader->failRequest(0x01);  // the start of an image read
  std::vector<uint8_t> image;
  EXPECT_EQ(read(image, 4096), transport::kRequestFailed);
  EXPECT_EQ(read(image, 4096), transport::kTransportOk);
}

TEST_F(UsbTransportTest, AnswersOfTheWrongSizeAreErrors) {
  testbed.answerControlShort(device, 2);  // two bytes fewer than asked
  uint32_t word = 0;
  EXPECT_EQ(transport.GetParameter(&word), transport::kRequestFailed);
  testbed.answerControlShort(device, 0);
  EXPECT_EQ(transport.GetParameter(&word), transport::kTransportOk);
  // The reader sends more than a transfer holds: the bulk call fails (the
  // transport's image read then leaves the verdict to its finishing request).
  testbed.overflowBulk(device, true);
  ASSERT_EQ(transport.StartImageRead(false), transport::kTransportOk);
  std::vector<uint8_t> chunk(4096);
  const uint8_t input[4] = {};
  uint32_t got = 99;
  EXPECT_FALSE(platform::deviceIoControl(transport.handle(), 0x22204E, input, 4, chunk.data(), 4096, &got));
  EXPECT_EQ(platform::lastError(), platform::kErrorBadLength);
  EXPECT_EQ(got, 0u);
  testbed.overflowBulk(device, false);
  EXPECT_TRUE(platform::deviceIoControl(transport.handle(), 0x22204E, input, 4, chunk.data(), 4096, &got));
  EXPECT_EQ(got, 4096u);
  EXPECT_EQ(transport.FinishImageRead(), transport::kTransportOk);
}

TEST_F(UsbReaderTest, HotPlugAddsAndRemovesNodesAndAReaderKeepsItsIndex) {
  EXPECT_TRUE(platform::usbReaders().empty());
  const int first = testbed.add({.port = 2, .address = 5}, simulated(0, "RKUSB0000000041"));
  ASSERT_TRUE(eventually([] { return platform::usbReaders().size() == 1; }));
  const int32_t index = platform::usbReaders()[0].index;
  EXPECT_EQ(reader::ListReaders().size(), 1u);
  const int second = testbed.add({.port = 3, .address = 6}, simulated(1, "RKUSB0000000042"));
  ASSERT_TRUE(eventually([] { return platform::usbReaders().size() == 2; }));

  testbed.remove(first);
  ASSERT_TRUE(eventually([] { return platform::usbReaders().size() == 1; }));
  EXPECT_EQ(reader::ListReaders().size(), 1u);
  EXPECT_EQ(platform::openDeviceNode(platform::readerNodePath(static_cast<uint16_t>(index)).c_str(),
                                     platform::kNodeRead, platform::kNodeRead),
            platform::kInvalidNodeHandle);
  // Back on the same port (with a new address): the same index again.
  testbed.add({.port = 2, .address = 7}, simulated(0, "RKUSB0000000041"));
  ASSERT_TRUE(eventually([] { return platform::usbReaders().size() == 2; }));
  EXPECT_EQ(find(platform::usbReaders(), 7)->index, index);
  testbed.remove(second);
  EXPECT_TRUE(eventually([] { return platform::usbReaders().size() == 1; }));
}

struct Unplug {
  UsbTestbed* testbed = nullptr;
  int device = -1;
  platform::SimulatedClock* clock = nullptr;
  int calls = 0;
};

// Time passes for the host between frames; the reader goes at the first.
int32_t RIDGEKIT_CALL unplugOnFirstFrame(void* userData, void*) {
  auto& u = *static_cast<Unplug*>(userData);
  if (++u.calls == 1) u.testbed->remove(u.device);
  u.clock->advance(100);
  return 0;
}

TEST_F(UsbReaderTest, UnpluggingDuringACaptureEndsItAndLeavesNothingOpen) {
  auto reader = simulated(2, "RKUSB0000000051");
  sensors.back()->setFinger(3, sim::Placement{});
  const int device = testbed.add({}, reader);
  const auto usb = platform::usbReaders();
  ASSERT_EQ(usb.size(), 1u);
  {
    Handles handles;
    ReaderHandle* h = handles.make();
    ASSERT_EQ(h->ops->Open(h, usb[0].index, 0), 0);
    ASSERT_EQ(h->ops->StartFingerEvents(h, 1, nullptr, 0), 0);  // the worker polls the reader meanwhile
    Unplug unplug{&testbed, device, &clock};
    h->ops->SetCallback(h, 1, unplugOnFirstFrame, &unplug);
    std::vector<uint8_t> image(kImageSize, 0xA5);
    // No finger yet: the loop goes on until the reader is gone, then ends.
    const int32_t status = h->ops->CaptureLoopToWindow(h, image.data(), 3000, nullptr, 50);
    EXPECT_NE(status, 0);
    EXPECT_GE(unplug.calls, 1);
    EXPECT_EQ(std::count(image.begin(), image.end(), 0xA5), static_cast<std::ptrdiff_t>(kImageSize));
    EXPECT_NE(h->ops->CaptureImage(h, image.data()), 0) << "later calls fail at once";
    EXPECT_EQ(h->ops->StartFingerEvents(h, 0, nullptr, 0), 0) << "the worker ends without being forced";
    EXPECT_EQ(h->ops->Close(h), 0);
  }
  EXPECT_TRUE(eventually([&] { return reader->openConnections() == 0; })) << "an open of the reader was left";
  EXPECT_TRUE(eventually([] { return platform::usbReaders().empty(); }));
}

// Runs check as an unprivileged user: in a child process when this one is root
// (root opens any node), else here. The check's result, or false when the child failed.
template <typename Check>
bool asUnprivilegedUser(const std::string& root, Check check) {
  if (geteuid() != 0) return check();
  // The child must reach the testbed's files and sockets.
  if (chmod(root.c_str(), 0777) != 0) return false;
  const pid_t child = fork();
  if (child == 0) {
    const bool ok = setgid(65534) == 0 && setuid(65534) == 0 && check();
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(UsbReaderTest, ANodeWithoutAccessSaysSoAndNamesTheRulesFile) {
  const int device = testbed.add({}, simulated(0, "RKUSB0000000061"));
  ASSERT_EQ(chmod((testbed.rootDir() + testbed.devicePath(device)).c_str(), 0600), 0);
  // umockdev's preload connects to the node's ioctl socket even when the open
  // failed, and ends the process when it cannot: the other user may reach it.
  ASSERT_EQ(chmod((testbed.rootDir() + "/ioctl" + testbed.devicePath(device)).c_str(), 0777), 0);
  const bool ok = asUnprivilegedUser(testbed.rootDir(), [] {
    const auto usb = platform::usbReaders();
    if (usb.size() != 1 || usb[0].index < 0) return false;
    const bool explained = usb[0].problem.find("permission denied") != std::string::npos &&
                           usb[0].problem.find(platform::kUsbUdevRulesFile) != std::string::npos;
    const auto path = platform::readerNodePath(static_cast<uint16_t>(usb[0].index));
    const bool refused = platform::openDeviceNode(path.c_str(), platform::kNodeRead, platform::kNodeRead) ==
                             platform::kInvalidNodeHandle &&
                         platform::lastError() == platform::kErrorAccessDenied;
    if (!explained || !refused) std::fprintf(stderr, "problem: %s\n", usb[0].problem.c_str());
    return explained && refused;
  });
  EXPECT_TRUE(ok);
}

}  // namespace
}  // namespace ridgekit::testing_support
