/*
 * Opens the reader driver's device nodes. systemDeviceNode accepts only paths that start with the
 * driver's prefix, checks with a probe open that the node exists, and returns a SystemNode that
 * remembers the path. Each connect opens a fresh read-write handle wrapped in a SystemConnection.
 * The connection sends control requests and power-state queries on that handle and closes it when
 * its last shared owner goes. Every failure stores the system error through setLastError and
 * returns false or null.
 */
#include "platform/system_device_node.h"

#include "platform/last_error.h"
#include "platform/win32/windows_api.h"

namespace ridgekit::platform {
namespace {

// One open handle on the driver's node.
class SystemConnection : public DeviceNodeConnection {
 public:
  explicit SystemConnection(HANDLE handle) : handle_(handle) {}
  ~SystemConnection() override { ::CloseHandle(handle_); }
  SystemConnection(const SystemConnection&) = delete;
  SystemConnection& operator=(const SystemConnection&) = delete;

  bool ioControl(uint32_t code, const void* input, uint32_t inputSize, void* output, uint32_t outputSize,
                 uint32_t* bytesReturned) override {
    DWORD returned = 0;
    const BOOL ok =
        ::DeviceIoControl(handle_, code, const_cast<void*>(input), inputSize, output, outputSize, &returned, nullptr);
    if (!ok) {
      setLastError(::GetLastError());
      return false;
    }
    // The byte count is optional; pass null when it is not needed.
    if (bytesReturned != nullptr) *bytesReturned = returned;
    return true;
  }

  bool queryWorkingState(bool* working) override {
    BOOL on = FALSE;
    // working must point to writable storage; it is written only on success.
    if (!::GetDevicePowerState(handle_, &on)) {
      setLastError(::GetLastError());
      return false;
    }
    *working = on != FALSE;
    return true;
  }

 private:
  HANDLE handle_;
};

class SystemNode : public DeviceNode {
 public:
  explicit SystemNode(std::string path) : path_(std::move(path)) {}
  std::shared_ptr<DeviceNodeConnection> connect() override {
    HANDLE handle = ::CreateFileA(path_.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      setLastError(::GetLastError());
      return nullptr;
    }
    return std::make_shared<SystemConnection>(handle);
  }

 private:
  std::string path_;
};

}  // namespace

std::shared_ptr<DeviceNode> systemDeviceNode(const std::string& path) {
  // Only the driver's own nodes: no other path of the system is opened this way.
  if (path.rfind("\\\\.\\RidgekitReader", 0) != 0) {
    setLastError(kErrorFileNotFound);
    return nullptr;
  }
  // A probe open tells a present node from a missing one now, with the system's error.
  HANDLE probe = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (probe == INVALID_HANDLE_VALUE) {
    setLastError(::GetLastError());
    return nullptr;
  }
  ::CloseHandle(probe);
  return std::make_shared<SystemNode>(path);
}

}  // namespace ridgekit::platform
