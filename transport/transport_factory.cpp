#include "transport/transport_factory.h"

#include <new>

#include "transport/direct_transport.h"

namespace ridgekit::transport {

std::unique_ptr<DeviceTransport> CreateTransport() {
  return std::unique_ptr<DeviceTransport>(new (std::nothrow) DirectTransport());
}

}  // namespace ridgekit::transport
