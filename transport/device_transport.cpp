/*
 * Builds the reader operations shared by both transports on top of the IoControl and
 * ControlTransfer primitives that subclasses supply. The shared state is handle_, identity_,
 * claimCount_ and the two settings. Operations check handle_ before calling the driver, and Claim
 * and Release nest through claimCount_ so that only the outermost pair reaches the driver.
 * RefreshIdentity fills identity_ once a subclass has connected.
 */
#include "transport/device_transport.h"

#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "platform/clock.h"
#include "platform/io_control_codes.h"
#include "platform/last_error.h"
#include "transport/transport_codes.h"

namespace ridgekit::transport {
namespace {

// Image reads move whole blocks of this many bytes.
constexpr uint64_t kImageBlock = 512;
// Pause between two working-state queries while waiting for a reset reader.
constexpr uint32_t kReadyPollMs = 100;

}  // namespace

// Marking the identity closed at construction makes Describe report kClosedIndex before any
// Connect, not index 0.
DeviceTransport::DeviceTransport(bool isFramework) : isFramework_(isFramework ? 1 : 0) { clearIdentity(); }

void DeviceTransport::clearIdentity() {
  identity_ = TransportDescription{};
  identity_.index = kClosedIndex;
}

// keepClaimed is ignored: this base open only connects and takes no claim.
int32_t DeviceTransport::OpenReader(uint16_t index, bool /*keepClaimed*/) { return Connect(index, 0); }

int32_t DeviceTransport::CloseReader() {
  Disconnect();
  return kTransportOk;
}

int32_t DeviceTransport::Describe(TransportDescription* out) const {
  if (out == nullptr) return kMissingPointer;
  *out = identity_;
  return kTransportOk;
}

int32_t DeviceTransport::RefreshIdentity() {
  uint8_t descriptor[platform::kDeviceDescriptorSize] = {};
  uint32_t returned = 0;
  // The descriptor call's result is not checked: a reader that answers nothing keeps zero identity fields.
  IoControl(handle_, platform::kIoctlDeviceDescriptor, descriptor, platform::kDeviceDescriptorSize, descriptor,
            platform::kDeviceDescriptorSize, &returned, nullptr);
  // Vendor, product and release are little-endian 16-bit words at descriptor offsets 8, 10 and 12;
  // bytes 0x00 0x30 at offset 12 give release 0x3000, the lowest that IsRevision3 accepts.
  identity_.vendorId = static_cast<uint32_t>(descriptor[8] | (descriptor[9] << 8));
  identity_.productId = static_cast<uint32_t>(descriptor[10] | (descriptor[11] << 8));
  identity_.releaseNumber = static_cast<uint32_t>(descriptor[12] | (descriptor[13] << 8));
  // Zeroed first, so no byte of a previous reader's identifier survives in whatever ReadIdentifier
  // leaves unwritten.
  std::memset(identity_.identifier, 0, sizeof identity_.identifier);
  ReadIdentifier(identity_.identifier);
  return kTransportOk;
}

int32_t DeviceTransport::ReadImage(uint8_t* buffer, int32_t size, bool variant) {
  const bool framework = IsFrameworkTransport();
  // A negative size names no buffer at all (rounded as unsigned it would overrun any buffer).
  if (buffer == nullptr || size < 0) return kNotOpen;
  if (handle_ == platform::kInvalidNodeHandle) return kDriverFailed;
  if (StartImageRead(variant) != kTransportOk) {
    RIDGEKIT_LOG(Transport, Warn, "image read: the start request failed");
    return kRequestFailed;
  }

  // Rounds up to whole 512-byte blocks: size 1000 gives 1024. Size 0 gives 0, so the loop does not
  // run, but the start and finish requests are still sent.
  const uint64_t total = (static_cast<uint64_t>(size) + kImageBlock - 1) / kImageBlock * kImageBlock;
  // The framework transport asks for everything in one call; the direct one asks blockSize_ bytes
  // a call, so blockSize_ 256 and total 1024 take four full calls.
  const uint64_t chunk = framework ? total : blockSize_;
  uint64_t offset = 0;
  uint64_t remaining = total;
  // A block size of 0, or a driver that reports success with no bytes, would never
  // finish the read: the loop ends and the read fails (after the finishing request).
  bool stalled = false;
  while (remaining > 0) {
    if (chunk == 0) {
      stalled = true;
      break;
    }
    const auto ask = static_cast<uint32_t>(std::min(remaining, chunk));
    uint8_t input[4] = {0, 0, 0, 0};
    uint32_t got = 0;
    if (!IoControl(handle_, platform::kIoctlBulkRead, input, sizeof input, buffer + offset, ask, &got, nullptr)) break;
    if (got == 0) {
      stalled = true;
      break;
    }
    got = std::min(got, ask);  // never step past what was asked for
    offset += got;
    remaining -= got;
  }
  // The finish request runs whatever the loop's outcome, and its failure is reported before a
  // stall is considered.
  const bool finished = FinishImageRead() == kTransportOk;
  RIDGEKIT_LOG(Transport, Debug, "image read: %u of %u bytes in chunks of %u%s%s", static_cast<unsigned>(offset),
               static_cast<unsigned>(total), static_cast<unsigned>(chunk), stalled ? ", stalled" : "",
               finished ? "" : ", the finish request failed");
  if (!finished) return kRequestFailed;
  return stalled ? kRequestFailed : kTransportOk;
}

int32_t DeviceTransport::Claim() {
  if (handle_ == platform::kInvalidNodeHandle) return kNotOpen;
  // Claims nest: only the first sends the driver claim, later ones only count, and each needs its
  // own Release.
  if (claimCount_ > 0) {
    ++claimCount_;
    return kTransportOk;
  }
  uint32_t returned = 0;
  if (IoControl(handle_, platform::kIoctlClaim, nullptr, 0, nullptr, 0, &returned, nullptr)) {
    claimCount_ = 1;
    RIDGEKIT_LOG(Transport, Debug, "claim: the driver's claim taken");
    return kTransportOk;
  }
  // The platform's last error tells busy from other refusals: busy becomes kClaimedByOther,
  // anything else kDriverFailed.
  const bool busy = platform::lastError() == platform::kErrorBusy;
  RIDGEKIT_LOG(Transport, Warn, "claim: refused by the driver (%s)", busy ? "another user holds the reader" : "failed");
  return busy ? kClaimedByOther : kDriverFailed;
}

int32_t DeviceTransport::Release() {
  if (handle_ == platform::kInvalidNodeHandle) return kNotOpen;
  // Releasing with no claim held succeeds without a driver call; after two Claims the first
  // Release only lowers the count to 1.
  if (claimCount_ <= 0) return kTransportOk;
  --claimCount_;
  if (claimCount_ > 0) return kTransportOk;
  uint32_t returned = 0;
  // The count is already 0 here, so a failed driver release still leaves the transport unclaimed
  // and returns kDriverFailed.
  const bool released = IoControl(handle_, platform::kIoctlRelease, nullptr, 0, nullptr, 0, &returned, nullptr);
  RIDGEKIT_LOG(Transport, Debug, "release: the driver's claim %s", released ? "given back" : "release failed");
  return released ? kTransportOk : kDriverFailed;
}

int32_t DeviceTransport::PollResetFlag(uint8_t* flag) {
  uint32_t word = 0;
  uint32_t returned = 0;
  // The driver answers with a 32-bit word; any nonzero value is reported as flag 1 and logged.
  if (!IoControl(handle_, platform::kIoctlResetFlag, nullptr, 0, &word, sizeof word, &returned, nullptr)) {
    RIDGEKIT_LOG(Transport, Warn, "reset indicator: the driver call failed");
    return kDriverFailed;
  }
  if (flag == nullptr) return kNotOpen;
  *flag = word != 0 ? 1 : 0;
  if (word != 0) RIDGEKIT_LOG(Transport, Info, "reset indicator: the reader was reset");
  return kTransportOk;
}

int32_t DeviceTransport::WaitUntilReady() {
  const uint32_t start = platform::tickCount();
  for (;;) {
    bool working = false;
    if (!platform::queryDeviceWorkingState(handle_, &working)) {
      RIDGEKIT_LOG(Transport, Warn, "ready wait: the working-state query failed");
      return kDriverFailed;
    }
    // Unsigned subtraction keeps the elapsed time right across a wraparound of the tick counter.
    const auto waited = static_cast<uint32_t>(platform::tickCount() - start);
    if (working) {
      RIDGEKIT_LOG(Transport, Info, "ready wait: the reader works again after %u ms", static_cast<unsigned>(waited));
      return kTransportOk;
    }
    // The limit is checked after the working state, so a reader that works at the last poll still
    // succeeds; at 100 ms a poll, roughly 100 queries run before giving up.
    if (waited >= kReadyLimitMs) {
      RIDGEKIT_LOG(Transport, Error, "ready wait: the reader still does not work after %u ms; given up",
                   static_cast<unsigned>(waited));
      return kDriverFailed;
    }
    platform::sleepMs(kReadyPollMs);
  }
}

int32_t DeviceTransport::SetSensorBusAddress(const uint32_t* value) {
  if (value == nullptr) return kMissingPointer;
  sensorBusAddress_ = *value;
  return kTransportOk;
}

int32_t DeviceTransport::SetBlockSize(const uint32_t* value) {
  if (value == nullptr) return kMissingPointer;
  blockSize_ = *value;
  return kTransportOk;
}

// The narrow parameters keep code within the request byte and keep value and index within the 16
// bits the header uses.
bool DeviceTransport::request(uint32_t direction, uint8_t code, uint16_t value, uint16_t index, uint32_t length,
                              void* data) {
  ControlRequest r;
  r.direction = direction;
  r.request = code;
  r.value = value;
  r.index = index;
  r.length = length;
  r.data = static_cast<uint8_t*>(data);
  const bool ok = ControlTransfer(r);
  if (ok) {
    RIDGEKIT_LOG(Transport, Trace, "request 0x%02x %s value 0x%04x index 0x%04x length %u: ok",
                 static_cast<unsigned>(code), direction == kDirectionRead ? "read" : "write",
                 static_cast<unsigned>(value), static_cast<unsigned>(index), static_cast<unsigned>(length));
  } else {
    RIDGEKIT_LOG(Transport, Debug, "request 0x%02x %s value 0x%04x index 0x%04x length %u: failed",
                 static_cast<unsigned>(code), direction == kDirectionRead ? "read" : "write",
                 static_cast<unsigned>(value), static_cast<unsigned>(index), static_cast<unsigned>(length));
  }
  return ok;
}

}  // namespace ridgekit::transport
