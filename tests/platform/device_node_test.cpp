/*
 * Checks the device node registry. A path is registered with a DeviceNode, opening the path calls
 * its connect to get a connection, and the returned handle routes deviceIoControl and
 * queryDeviceWorkingState to that connection. EchoNode supplies a connection that echoes the
 * control code, so a test can tell which calls reach the backend. The tests also cover sharing
 * rules, unregistering and closing.
 */
#include "platform/device_node.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/last_error.h"

namespace ridgekit::platform {
namespace {

class EchoConnection : public DeviceNodeConnection {
 public:
  // Code 0 fails with kErrorBusy; any other code writes its low byte to the first output byte when
  // the buffer holds at least 4 bytes, and reports the whole output size as returned.
  bool ioControl(uint32_t code, const void*, uint32_t, void* output, uint32_t outputSize,
                 uint32_t* bytesReturned) override {
    if (code == 0) {
      setLastError(kErrorBusy);
      return false;
    }
    if (outputSize >= 4) static_cast<uint8_t*>(output)[0] = static_cast<uint8_t>(code);
    *bytesReturned = outputSize;
    return true;
  }
  bool queryWorkingState(bool* working) override {
    *working = true;
    return true;
  }
};

class EchoNode : public DeviceNode {
 public:
  std::shared_ptr<DeviceNodeConnection> connect() override { return std::make_shared<EchoConnection>(); }
};

TEST(DeviceNode, ReaderPathsFollowTheFixedPattern) {
#if defined(_WIN32)
  EXPECT_EQ(readerNodePath(0), "\\\\.\\RidgekitReader0");
  EXPECT_EQ(readerNodePath(65535), "\\\\.\\RidgekitReader65535");
#else
  EXPECT_EQ(readerNodePath(0), "/dev/ridgekit/reader0");
  EXPECT_EQ(readerNodePath(65535), "/dev/ridgekit/reader65535");
#endif
  // Even the longest index leaves room in a kNodePathSize buffer.
  EXPECT_LT(readerNodePath(65535).size(), kNodePathSize);
}

TEST(DeviceNode, UnregisteredPathsDoNotOpen) {
  setLastError(0);
  EXPECT_EQ(openDeviceNode("/dev/ridgekit/nothing", kNodeRead, kNodeRead), kInvalidNodeHandle);
  EXPECT_EQ(lastError(), kErrorFileNotFound);
  EXPECT_EQ(openDeviceNode(nullptr, kNodeRead, kNodeRead), kInvalidNodeHandle);
}

TEST(DeviceNode, RegisteredNodeAnswersUntilClosed) {
  const std::string path = "/test/echo";
  registerDeviceNode(path, std::make_shared<EchoNode>());
  const NodeHandle h = openDeviceNode(path.c_str(), kNodeRead, kNodeRead);
  ASSERT_NE(h, kInvalidNodeHandle);
  uint8_t out[4] = {};
  uint32_t n = 99;
  EXPECT_TRUE(deviceIoControl(h, 7, nullptr, 0, out, 4, &n));
  EXPECT_EQ(out[0], 7);
  EXPECT_EQ(n, 4u);
  EXPECT_FALSE(deviceIoControl(h, 0, nullptr, 0, nullptr, 0, &n));
  EXPECT_EQ(lastError(), kErrorBusy) << "the backend's error reaches the caller";
  // The count is 0 after the failed call although the backend never wrote it, so the call clears
  // it itself.
  EXPECT_EQ(n, 0u);
  // A null output buffer with a nonzero size is refused with kErrorInvalidParameter.
  EXPECT_FALSE(deviceIoControl(h, 7, nullptr, 0, nullptr, 4, &n)) << "missing buffer with a size";
  EXPECT_EQ(lastError(), kErrorInvalidParameter);
  bool working = false;
  EXPECT_TRUE(queryDeviceWorkingState(h, &working));
  EXPECT_TRUE(working);

  // Sharing: a second reader is fine, a writer is not.
  const NodeHandle second = openDeviceNode(path.c_str(), kNodeRead, kNodeRead);
  EXPECT_NE(second, kInvalidNodeHandle);
  // Both open handles share only reading, so an open asking for write access is refused.
  EXPECT_EQ(openDeviceNode(path.c_str(), kNodeWrite, kNodeRead), kInvalidNodeHandle);
  EXPECT_EQ(lastError(), kErrorSharingViolation);

  unregisterDeviceNode(path);
  // Unregistering only stops new opens; handles already open keep their connection.
  EXPECT_TRUE(deviceIoControl(h, 7, nullptr, 0, out, 4, &n)) << "an open handle keeps its connection";
  EXPECT_TRUE(closeDeviceNode(h));
  EXPECT_TRUE(closeDeviceNode(second));
  // A handle that is already closed is refused with kErrorInvalidHandle, and so are the calls
  // after it.
  EXPECT_FALSE(closeDeviceNode(h));
  EXPECT_EQ(lastError(), kErrorInvalidHandle);
  EXPECT_FALSE(deviceIoControl(h, 7, nullptr, 0, out, 4, &n));
  EXPECT_FALSE(queryDeviceWorkingState(h, &working));
  EXPECT_EQ(openDeviceNode(path.c_str(), kNodeRead, kNodeRead), kInvalidNodeHandle);
}

}  // namespace
}  // namespace ridgekit::platform
