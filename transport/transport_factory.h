// The one place that decides which transport a new reader gets.
#pragma once

#include <memory>

#include "transport/device_transport.h"

namespace ridgekit::transport {

// A new transport, or nullptr when memory runs out. The framework transport
// does not exist yet, so this is always the direct transport.
std::unique_ptr<DeviceTransport> CreateTransport();

}  // namespace ridgekit::transport
