// Device nodes: opened by path, driven by I/O control calls.
//
// Paths resolve through a node registry: a simulated reader or the USB backend
// (platform/usb_backend.h) registers a node under a path, and the code above opens the path
// without knowing what stands behind it. Paths that are not registered are
// offered to an optional resolver; otherwise the open fails with kErrorFileNotFound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ridgekit::platform {

using NodeHandle = intptr_t;
inline constexpr NodeHandle kInvalidNodeHandle = -1;

// Access and share bits of an open.
inline constexpr uint32_t kNodeRead = 1;
inline constexpr uint32_t kNodeWrite = 2;

// Path of the reader node with the given transport index: this pattern with the
// index as an unsigned decimal number (at most 63 characters in all).
#if defined(_WIN32)
inline constexpr const char* kReaderNodePathPattern = "\\\\.\\RidgekitReader%u";
#else
inline constexpr const char* kReaderNodePathPattern = "/dev/ridgekit/reader%u";
#endif
inline constexpr std::size_t kNodePathSize = 64;
std::string readerNodePath(uint16_t index);

// One open of a node. Calls may come from several threads at once.
class DeviceNodeConnection {
 public:
  virtual ~DeviceNodeConnection() = default;
  // One I/O control call; on failure returns false and sets the thread's last error.
  virtual bool ioControl(uint32_t code, const void* input, uint32_t inputSize, void* output, uint32_t outputSize,
                         uint32_t* bytesReturned) = 0;
  // Whether the device is in its working (powered, ready) state; false on failure.
  virtual bool queryWorkingState(bool* working) = 0;
};

class DeviceNode {
 public:
  virtual ~DeviceNode() = default;
  // A new connection, or nullptr with the thread's last error set.
  virtual std::shared_ptr<DeviceNodeConnection> connect() = 0;
};

void registerDeviceNode(const std::string& path, std::shared_ptr<DeviceNode> node);
// Registers the node only when the path is free; false when another node has it.
bool registerDeviceNodeIfFree(const std::string& path, std::shared_ptr<DeviceNode> node);
// Later opens of the path fail; handles already open keep their connection.
void unregisterDeviceNode(const std::string& path);
// The same, but only while the path still names this node (a backend removing its
// own node must not remove one registered at the path since).
void unregisterDeviceNode(const std::string& path, const DeviceNode* node);
using DeviceNodeResolver = std::function<std::shared_ptr<DeviceNode>(const std::string& path)>;
void setDeviceNodeResolver(DeviceNodeResolver resolver);

// kInvalidNodeHandle with the last error set when the node does not open, or
// when an open handle of the same path does not share the access asked for.
NodeHandle openDeviceNode(const char* path, uint32_t access, uint32_t share);
bool closeDeviceNode(NodeHandle handle);
// The platform's synchronous device I/O control call.
bool deviceIoControl(NodeHandle handle, uint32_t code, const void* input, uint32_t inputSize, void* output,
                     uint32_t outputSize, uint32_t* bytesReturned);
// Yes/no query: is the device behind the handle in its working state?
bool queryDeviceWorkingState(NodeHandle handle, bool* working);

}  // namespace ridgekit::platform
