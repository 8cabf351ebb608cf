#include "platform/system_device_node.h"

#include "platform/last_error.h"

namespace ridgekit::platform {

// The Linux driver is not written yet: readers are reached through the registry only.
std::shared_ptr<DeviceNode> systemDeviceNode(const std::string&) {
  setLastError(kErrorFileNotFound);
  return nullptr;
}

}  // namespace ridgekit::platform
