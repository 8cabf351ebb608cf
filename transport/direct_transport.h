// The transport over the reader family's kernel driver: a device node and the
// platform's device I/O control call.
#pragma once

#include "transport/device_transport.h"

namespace ridgekit::transport {

class DirectTransport : public DeviceTransport {
 public:
  DirectTransport() : DeviceTransport(false) {}

  int32_t Connect(uint16_t index, uint32_t reserved) override;
  int32_t Disconnect() override;
  bool ControlTransfer(const ControlRequest& request) override;
  bool IoControl(platform::NodeHandle node, uint32_t code, const void* input, uint32_t inputSize, void* output,
                 uint32_t outputSize, uint32_t* bytesReturned, void* reserved) override;
};

}  // namespace ridgekit::transport
