/*
 * Opens the reader's device node by index and passes every driver call straight to the platform's
 * device I/O control call. Connect must run first: it sets handle_ and reads the identity.
 * Disconnect closes the node and clears both, and IoControl and ControlTransfer act on whatever
 * handle_ holds.
 */
#include "transport/direct_transport.h"

#include <cstdio>

#include "base/log.h"
#include "platform/io_control_codes.h"
#include "platform/last_error.h"
#include "transport/transport_codes.h"

namespace ridgekit::transport {
namespace {
// The node is opened for reading and shared for reading: other users may open
// it too, and the driver's claim decides who drives the reader.
constexpr uint32_t kNodeAccess = platform::kNodeRead;
constexpr uint32_t kNodeShare = platform::kNodeRead;
}  // namespace

int32_t DirectTransport::Connect(uint16_t index, uint32_t /*reserved*/) {
  // Opening again closes the current node first, so one transport never holds two nodes.
  if (handle_ != platform::kInvalidNodeHandle) Disconnect();
  char path[platform::kNodePathSize];
  // The node path comes from the platform's pattern with the index as an unsigned decimal.
  std::snprintf(path, sizeof path, platform::kReaderNodePathPattern, static_cast<unsigned>(index));
  const platform::NodeHandle node = platform::openDeviceNode(path, kNodeAccess, kNodeShare);
  if (node == platform::kInvalidNodeHandle) {
    RIDGEKIT_LOG(Transport, Debug, "open %s: no reader there (error %u)", path,
                 static_cast<unsigned>(platform::lastError()));
    return kDriverFailed;
  }
  handle_ = node;
  identity_.index = index;
  // Runs only after handle_ is set, since the identity calls go through handle_; its result is
  // always success.
  RefreshIdentity();
  RIDGEKIT_LOG(Transport, Info, "open %s: vendor 0x%04x product 0x%04x release 0x%04x identifier \"%.15s\"", path,
               static_cast<unsigned>(identity_.vendorId), static_cast<unsigned>(identity_.productId),
               static_cast<unsigned>(identity_.releaseNumber), identity_.identifier);
  return kTransportOk;
}

int32_t DirectTransport::Disconnect() {
  if (handle_ != platform::kInvalidNodeHandle) {
    platform::closeDeviceNode(handle_);
    handle_ = platform::kInvalidNodeHandle;
    RIDGEKIT_LOG(Transport, Debug, "close the reader at index %u", static_cast<unsigned>(identity_.index));
    // Clearing the identity makes Describe report kClosedIndex after close.
    clearIdentity();
  }
  return kTransportOk;
}

bool DirectTransport::ControlTransfer(const ControlRequest& request) {
  auto header = encodeControlHeader(request);
  if (handle_ == platform::kInvalidNodeHandle) return true;  // a closed node sends nothing and reports success
  uint32_t returned = 0;
  return IoControl(handle_, platform::kIoctlControlRequest, header.data(), kControlHeaderSize, request.data,
                   request.length, &returned, nullptr);
}

bool DirectTransport::IoControl(platform::NodeHandle node, uint32_t code, const void* input, uint32_t inputSize,
                                void* output, uint32_t outputSize, uint32_t* bytesReturned, void* /*reserved*/) {
  // Passed on unchanged; the reserved argument is dropped.
  return platform::deviceIoControl(node, code, input, inputSize, output, outputSize, bytesReturned);
}

}  // namespace ridgekit::transport
