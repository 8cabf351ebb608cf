#pragma once

#include <memory>
#include <string>

#include "platform/device_node.h"

namespace ridgekit::platform {

// The operating system's own device node at path (the driver's node of a real
// reader), consulted when neither the registry nor the resolver knows the path.
// nullptr with the thread's last error set when there is none.
std::shared_ptr<DeviceNode> systemDeviceNode(const std::string& path);

}  // namespace ridgekit::platform
