#include "transport/transport_factory.h"

#include <new>

#include "platform/biometric_framework.h"
#include "transport/direct_transport.h"
#include "transport/framework_probe.h"
#include "transport/framework_transport.h"

namespace ridgekit::transport {

std::unique_ptr<DeviceTransport> CreateTransport() {
  bool bound = false;
  const int32_t probe = ProbeFramework(&bound);
  if (bound) platform::unbindFramework();
  if (probe == kProbeUsable) return std::unique_ptr<DeviceTransport>(new (std::nothrow) FrameworkTransport());
  return std::unique_ptr<DeviceTransport>(new (std::nothrow) DirectTransport());
}

}  // namespace ridgekit::transport
