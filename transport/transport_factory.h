// The one place that decides which transport a new reader gets.
#pragma once

#include <memory>

#include "transport/device_transport.h"

namespace ridgekit::transport {

// A new transport, or nullptr when memory runs out: the framework transport when
// the framework probe succeeds (system version, library, a unit of the family),
// else the direct transport. The framework is left unbound.
std::unique_ptr<DeviceTransport> CreateTransport();

}  // namespace ridgekit::transport
