/*
 * Picks the transport for a new reader. The framework probe runs first, and any binding it made is
 * dropped. A usable probe yields the framework transport, which binds it again; otherwise the
 * direct transport is built. An allocation failure yields nullptr.
 */
#include "transport/transport_factory.h"

#include <new>

#include "base/log.h"
#include "platform/biometric_framework.h"
#include "transport/direct_transport.h"
#include "transport/framework_probe.h"
#include "transport/framework_transport.h"

namespace ridgekit::transport {

std::unique_ptr<DeviceTransport> CreateTransport() {
  bool bound = false;
  const int32_t probe = ProbeFramework(&bound);
  if (bound) platform::unbindFramework();
  RIDGEKIT_LOG(Transport, Debug, "transport: %s (framework probe %d)",
               probe == kProbeUsable ? "the biometric framework" : "the reader driver", static_cast<int>(probe));
  // Memory shortage is this factory's documented "no transport".
  try {
    if (probe == kProbeUsable) return std::make_unique<FrameworkTransport>();
    return std::make_unique<DirectTransport>();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace ridgekit::transport
