// What the USB backend adds to a frame beyond the transfers themselves: one raw
// 1400 x 1000 frame read through the direct transport (start request, 19 bulk
// chunks of the block size, finish request) from a USB node whose device answers
// at once without touching the data, so all that is measured is the node calls'
// way through the registry, the header parsing, the chunk checks and the mapping
// to USB requests. The second benchmark takes the same way to a node that does
// nothing, for comparison. Goal: under 1 ms a frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/device_node.h"
#include "platform/usb_reader_node.h"
#include "transport/direct_transport.h"

namespace {

using namespace ridgekit;

constexpr int32_t kFrameBytes = 1400 * 1000;
constexpr uint32_t kBlockSize = 76800;
constexpr uint16_t kIndex = 7;

class InstantIo : public platform::UsbDeviceIo {
 public:
  platform::UsbResult control(bool, uint8_t, uint16_t, uint16_t, uint8_t*, uint16_t length, uint32_t,
                              uint32_t* transferred) override {
    *transferred = length;
    return platform::UsbResult::Ok;
  }
  platform::UsbResult bulkIn(uint8_t*, uint32_t length, uint32_t, uint32_t* transferred) override {
    *transferred = length;
    return platform::UsbResult::Ok;
  }
  platform::UsbResult claimInterface() override { return platform::UsbResult::Ok; }
  platform::UsbResult releaseInterface() override { return platform::UsbResult::Ok; }
};

// A node that answers every call at once, as the driver's node would with no work.
class NullConnection : public platform::DeviceNodeConnection {
 public:
  bool ioControl(uint32_t, const void*, uint32_t, void*, uint32_t outputSize, uint32_t* returned) override {
    *returned = outputSize;
    return true;
  }
  bool queryWorkingState(bool* working) override {
    *working = true;
    return true;
  }
};
class NullNode : public platform::DeviceNode {
 public:
  std::shared_ptr<platform::DeviceNodeConnection> connect() override { return std::make_shared<NullConnection>(); }
};

void readFrames(benchmark::State& state, std::shared_ptr<platform::DeviceNode> node) {
  setenv("RIDGEKIT_USB_READERS", "0", 1);  // only this node, whatever is plugged in
  const std::string path = platform::readerNodePath(kIndex);
  platform::registerDeviceNode(path, node);
  transport::DirectTransport transport;
  if (transport.OpenReader(kIndex, false) != 0) {
    state.SkipWithError("the node did not open");
    return;
  }
  transport.SetBlockSize(&kBlockSize);
  std::vector<uint8_t> frame(kFrameBytes + 1024);
  if (transport.ReadImage(frame.data(), kFrameBytes, false) != 0) {
    state.SkipWithError("the frame did not read");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(transport.ReadImage(frame.data(), kFrameBytes, false));
  }
  transport.CloseReader();
  platform::unregisterDeviceNode(path);
  state.SetLabel("per frame");
}

void BM_UsbNodeFrameOverhead(benchmark::State& state) {
  auto node = std::make_shared<platform::UsbReaderNode>(kIndex, "1-1");
  const uint8_t descriptor[platform::kDeviceDescriptorSize] = {18,   1,    0,    2, 0xFF, 0xFF, 0xFF, 64, 0xF7,
                                                               0xD1, 0x20, 0x22, 0, 0x20, 1,    2,    3,  1};
  node->attach(descriptor, [](uint32_t*) { return std::make_unique<InstantIo>(); });
  readFrames(state, node);
}
BENCHMARK(BM_UsbNodeFrameOverhead)->Unit(benchmark::kMicrosecond);

void BM_NullNodeFrameOverhead(benchmark::State& state) { readFrames(state, std::make_shared<NullNode>()); }
BENCHMARK(BM_NullNodeFrameOverhead)->Unit(benchmark::kMicrosecond);

}  // namespace
