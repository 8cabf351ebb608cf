/*
 * Keeps process-wide tables of device nodes by path and of open handles under one mutex.
 * openDeviceNode checks sharing against handles open on the path, then takes the node from the
 * table, the resolver or the system in that order, connects outside the lock and records a new
 * handle. Later calls copy a handle's connection out, so I/O runs unlocked and outlives a
 * concurrent close.
 */
#include "platform/device_node.h"

#include <cstdio>
#include <map>
#include <mutex>

#include "platform/last_error.h"
#include "platform/system_device_node.h"
#include "platform/usb_backend.h"

namespace ridgekit::platform {
namespace {

// An open handle's record: its path, access and share bits for the sharing check, and the node, so
// unregistering the path does not destroy a node still open.
struct OpenNode {
  std::string path;
  uint32_t access = 0;
  uint32_t share = 0;
  std::shared_ptr<DeviceNode> node;  // keeps the node alive while open
  std::shared_ptr<DeviceNodeConnection> connection;
};

struct Registry {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<DeviceNode>> nodes;
  DeviceNodeResolver resolver;
  std::map<NodeHandle, OpenNode> open;
  NodeHandle next = 0x100;  // handle values are never 0 or -1
};

Registry& registry() {
  static Registry r;
  return r;
}

// Returns a copy of the shared pointer, so a caller keeps the connection alive through its call
// even if the handle closes meanwhile; nullptr for an unknown handle.
std::shared_ptr<DeviceNodeConnection> connectionOf(NodeHandle handle) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  const auto it = r.open.find(handle);
  return it == r.open.end() ? nullptr : it->second.connection;
}

}  // namespace

std::string readerNodePath(uint16_t index) {
  char buffer[kNodePathSize];
  std::snprintf(buffer, sizeof buffer, kReaderNodePathPattern, static_cast<unsigned>(index));
  return buffer;
}

void registerDeviceNode(const std::string& path, std::shared_ptr<DeviceNode> node) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  // Replaces any node already at the path.
  r.nodes[path] = std::move(node);
}

bool registerDeviceNodeIfFree(const std::string& path, std::shared_ptr<DeviceNode> node) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  // emplace leaves an existing entry in place and reports false.
  return r.nodes.emplace(path, std::move(node)).second;
}

void unregisterDeviceNode(const std::string& path) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.nodes.erase(path);
}

void unregisterDeviceNode(const std::string& path, const DeviceNode* node) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  const auto it = r.nodes.find(path);
  // Compares pointers, so a node registered at the path since then is kept.
  if (it != r.nodes.end() && it->second.get() == node) r.nodes.erase(it);
}

void setDeviceNodeResolver(DeviceNodeResolver resolver) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.resolver = std::move(resolver);
}

NodeHandle openDeviceNode(const char* path, uint32_t access, uint32_t share) {
  if (path == nullptr) {
    setLastError(kErrorInvalidParameter);
    return kInvalidNodeHandle;
  }
  Registry& r = registry();
  // Real readers on USB register their nodes when the backend first starts; later
  // arrivals come through its hot-plug events.
  ensureUsbReaders();
  std::shared_ptr<DeviceNode> node;
  DeviceNodeResolver resolver;
  {
    std::lock_guard lock(r.mutex);
    for (const auto& [h, o] : r.open) {
      // Both sides must share what the other asks for. Example: an open with access read and share
      // read blocks a new open asking for write, since the old share lacks the write bit.
      const bool compatible = (o.share & access) == access && (share & o.access) == o.access;
      if (o.path == path && !compatible) {
        setLastError(kErrorSharingViolation);
        return kInvalidNodeHandle;
      }
    }
    const auto it = r.nodes.find(path);
    if (it != r.nodes.end()) node = it->second;
    // The resolver is copied so it runs after the lock is released.
    resolver = r.resolver;
  }
  if (!node && resolver) node = resolver(path);
  if (!node) node = systemDeviceNode(path);
  if (!node) {
    setLastError(kErrorFileNotFound);
    return kInvalidNodeHandle;
  }
  // The node may take its time to connect; the registry is not locked meanwhile.
  std::shared_ptr<DeviceNodeConnection> connection = node->connect();
  // connect has already set the last error.
  if (!connection) return kInvalidNodeHandle;
  std::lock_guard lock(r.mutex);
  // Handles come from a counter and are not reused.
  const NodeHandle handle = r.next++;
  r.open[handle] = OpenNode{path, access, share, std::move(node), std::move(connection)};
  return handle;
}

bool closeDeviceNode(NodeHandle handle) {
  OpenNode closing;  // destroyed after the lock is released: a connection may do work when it ends
  Registry& r = registry();
  {
    std::lock_guard lock(r.mutex);
    const auto it = r.open.find(handle);
    if (it == r.open.end()) {
      setLastError(kErrorInvalidHandle);
      return false;
    }
    closing = std::move(it->second);
    r.open.erase(it);
  }
  return true;
}

bool deviceIoControl(NodeHandle handle, uint32_t code, const void* input, uint32_t inputSize, void* output,
                     uint32_t outputSize, uint32_t* bytesReturned) {
  const auto connection = connectionOf(handle);
  if (!connection) {
    setLastError(kErrorInvalidHandle);
    return false;
  }
  // A null buffer is accepted only with size zero.
  if ((input == nullptr && inputSize != 0) || (output == nullptr && outputSize != 0)) {
    setLastError(kErrorInvalidParameter);
    return false;
  }
  uint32_t returned = 0;
  const bool ok = connection->ioControl(code, input, inputSize, output, outputSize, &returned);
  // A failed call reports zero bytes, whatever the connection put in returned.
  if (bytesReturned != nullptr) *bytesReturned = ok ? returned : 0;
  return ok;
}

bool queryDeviceWorkingState(NodeHandle handle, bool* working) {
  const auto connection = connectionOf(handle);
  if (!connection) {
    setLastError(kErrorInvalidHandle);
    return false;
  }
  if (working == nullptr) {
    setLastError(kErrorInvalidParameter);
    return false;
  }
  return connection->queryWorkingState(working);
}

}  // namespace ridgekit::platform
