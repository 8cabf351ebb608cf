/*
 * Maps device-node calls onto USB transfers through a UsbDeviceIo. UsbReaderNode keeps a State
 * (arrival generation, attached flag, descriptor copy, opener) under its mutex: attach bumps the
 * generation, and detach clears the flag and the opener. connect opens the device through the
 * opener and gives a UsbReaderConnection the current generation. Each connection call first runs
 * follow, which reopens the device when the generation has moved, takes the claim again and sets a
 * reset flag that is reported once. Failures return false after setLastError.
 */
#include "platform/usb_reader_node.h"

#include <cstring>

#include "platform/last_error.h"

namespace ridgekit::platform {
namespace {

// The control header the transport sends: direction, u16 2, 0, request, 0, value, index.
constexpr uint32_t kControlHeaderSize = 10;
constexpr uint32_t kBulkInputSize = 4;
constexpr uint32_t kResetWordSize = 4;

// Lets each failure branch report and return in one expression.
bool fail(uint32_t error) {
  setLastError(error);
  return false;
}

}  // namespace

uint32_t usbResultError(UsbResult result) {
  switch (result) {
    case UsbResult::Ok:
      return kErrorNone;
    case UsbResult::Timeout:
      return kErrorTimeout;
    case UsbResult::NoDevice:
      return kErrorDeviceNotConnected;
    case UsbResult::Access:
      return kErrorAccessDenied;
    case UsbResult::Busy:
      return kErrorBusy;
    case UsbResult::Overflow:
      return kErrorBadLength;
    case UsbResult::Stall:  // the reader refused the request
    // Stall falls through with Failed to the general failure after the switch.
    case UsbResult::Failed:
      break;
  }
  return kErrorGeneralFailure;
}

// One open of a reader node: its own open of the USB device, as a driver's
// handle is its own open of the device.
class UsbReaderConnection : public DeviceNodeConnection {
 public:
  UsbReaderConnection(std::shared_ptr<UsbReaderNode> node, uint64_t generation, std::unique_ptr<UsbDeviceIo> io)
      : node_(std::move(node)), generation_(generation), io_(std::move(io)) {}
  // Closing a handle gives up its claim, so the interface does not stay held.
  ~UsbReaderConnection() override {
    if (claimed_ && io_) io_->releaseInterface();
  }
  UsbReaderConnection(const UsbReaderConnection&) = delete;
  UsbReaderConnection& operator=(const UsbReaderConnection&) = delete;

  bool ioControl(uint32_t code, const void* input, uint32_t inputSize, void* output, uint32_t outputSize,
                 uint32_t* bytesReturned) override {
    // This lock serializes calls on one handle only; separate handles to the same node each have
    // their own.
    std::lock_guard lock(mutex_);
    *bytesReturned = 0;
    UsbReaderNode::State state;
    // Runs before every request, so a removed reader fails with kErrorDeviceNotConnected and a
    // returned one is reopened first.
    if (!follow(&state)) return false;
    auto* out = static_cast<uint8_t*>(output);
    const auto* in = static_cast<const uint8_t*>(input);
    switch (code) {
      case kIoctlDeviceDescriptor:
        // The buffer must hold the whole 18-byte descriptor; nothing is copied partially.
        if (outputSize < kDeviceDescriptorSize) return fail(kErrorInvalidParameter);
        std::memcpy(out, state.descriptor, kDeviceDescriptorSize);
        *bytesReturned = kDeviceDescriptorSize;
        return true;
      case kIoctlControlRequest:
        return control(in, inputSize, out, outputSize, bytesReturned);
      case kIoctlBulkRead:
        return bulkRead(inputSize, out, outputSize, bytesReturned);
      case kIoctlClaim: {
        // A repeated claim on the same handle succeeds without touching the device.
        if (claimed_) return true;
        const UsbResult r = io_->claimInterface();
        if (r != UsbResult::Ok) return fail(usbResultError(r));
        claimed_ = true;
        return true;
      }
      case kIoctlRelease: {
        // claimed_ is cleared before the device call, so the handle counts as released even when
        // that call fails.
        if (!claimed_) return fail(kErrorNotOwner);
        claimed_ = false;
        const UsbResult r = io_->releaseInterface();
        return r == UsbResult::Ok || fail(usbResultError(r));
      }
      case kIoctlResetFlag: {
        if (outputSize < kResetWordSize) return fail(kErrorInvalidParameter);
        // Reading clears the flag: the first query after a re-arrival gets 1, and later ones get
        // 0.
        const uint32_t word = resetPending_ ? 1 : 0;
        resetPending_ = false;
        std::memcpy(out, &word, sizeof word);
        *bytesReturned = kResetWordSize;
        return true;
      }
      default:
        return fail(kErrorInvalidParameter);
    }
  }

  bool queryWorkingState(bool* working) override {
    std::lock_guard lock(mutex_);
    UsbReaderNode::State state;
    if (!follow(&state)) return false;
    *working = true;
    return true;
  }

 private:
  // Brings the open up to the node's current reader: fails while the reader is
  // gone; after it came back, opens the new device, takes the claim again and
  // raises the reset indicator.
  bool follow(UsbReaderNode::State* state) {
    *state = node_->state();
    if (!state->attached) return fail(kErrorDeviceNotConnected);
    // io_ can be null after a failed reopen, so the next call tries to open again even within the
    // same generation.
    if (state->generation == generation_ && io_) return true;
    // The old device is dropped before the new one opens; if the opener fails, io_ stays null.
    io_.reset();
    uint32_t error = kErrorDeviceNotConnected;
    if (state->opener) io_ = state->opener(&error);
    if (!io_) return fail(error);
    generation_ = state->generation;
    resetPending_ = true;
    // When the claim cannot be taken again, the handle drops it, so a later release reports
    // kErrorNotOwner.
    if (claimed_ && io_->claimInterface() != UsbResult::Ok) claimed_ = false;
    return true;
  }

  bool control(const uint8_t* in, uint32_t inputSize, uint8_t* out, uint32_t outputSize, uint32_t* bytesReturned) {
    // Byte 0 is the direction (0 or 1), byte 1 must be 2, bytes 2, 3 and 5 must be zero, and the
    // length must fit u16. For example, {1,2,0,0,0x10,0,0x34,0x12,0,0} reads request 0x10 with
    // value 0x1234 and index 0.
    if (in == nullptr || inputSize != kControlHeaderSize || in[0] > 1 || in[1] != 2 || in[2] != 0 || in[3] != 0 ||
        in[5] != 0 || outputSize > 0xFFFF) {
      return fail(kErrorInvalidParameter);
    }
    const bool read = in[0] == 1;
    // Value and index are little-endian, so bytes 0x34,0x12 give 0x1234.
    const auto value = static_cast<uint16_t>(in[6] | in[7] << 8);
    const auto index = static_cast<uint16_t>(in[8] | in[9] << 8);
    uint32_t transferred = 0;
    const UsbResult r = io_->control(read, in[4], value, index, out, static_cast<uint16_t>(outputSize),
                                     kUsbControlTimeoutMs, &transferred);
    if (r != UsbResult::Ok) return fail(usbResultError(r));
    // A request answered with fewer bytes than asked leaves part of the buffer
    // unwritten: the caller must not take it for the reader's data.
    if (transferred != outputSize) return fail(kErrorBadLength);
    *bytesReturned = read ? transferred : 0;
    return true;
  }

  bool bulkRead(uint32_t inputSize, uint8_t* out, uint32_t outputSize, uint32_t* bytesReturned) {
    if (inputSize != kBulkInputSize) return fail(kErrorInvalidParameter);
    // An empty buffer succeeds without any transfer and reports 0 bytes.
    if (outputSize == 0) return true;
    // With kUsbZeroLengthRetries at 3, the fourth zero-length packet in a row ends the loop with
    // success and 0 bytes.
    for (uint32_t zeroLength = 0;;) {
      uint32_t got = 0;
      const UsbResult r = io_->bulkIn(out, outputSize, kUsbBulkTimeoutMs, &got);
      if (r != UsbResult::Ok) return fail(usbResultError(r));
      if (got > outputSize) return fail(kErrorBadLength);  // more than the buffer holds: nothing is trusted
      // A short packet ends the transfer early: the caller asks again for the rest.
      if (got > 0 || ++zeroLength > kUsbZeroLengthRetries) {
        *bytesReturned = got;
        return true;
      }
    }
  }

  std::mutex mutex_;
  std::shared_ptr<UsbReaderNode> node_;
  // The arrival generation that io_ belongs to.
  uint64_t generation_;
  std::unique_ptr<UsbDeviceIo> io_;
  bool claimed_ = false;
  // Set by follow on a reopen and cleared by the reset-flag query.
  bool resetPending_ = false;
};

UsbReaderNode::UsbReaderNode(uint16_t index, std::string port) : index_(index), port_(std::move(port)) {}

void UsbReaderNode::attach(const uint8_t (&descriptor)[kDeviceDescriptorSize], UsbOpener opener) {
  std::lock_guard lock(mutex_);
  // Every arrival moves the generation, so handles opened earlier reopen at their next call, even
  // when the port stays the same.
  ++state_.generation;
  state_.attached = true;
  std::memcpy(state_.descriptor, descriptor, kDeviceDescriptorSize);
  state_.opener = std::move(opener);
}

void UsbReaderNode::detach() {
  std::lock_guard lock(mutex_);
  state_.attached = false;
  // Without an opener, connect fails and follow cannot reopen; the generation stays until the next
  // attach.
  state_.opener = nullptr;
}

bool UsbReaderNode::attached() const {
  std::lock_guard lock(mutex_);
  return state_.attached;
}

uint16_t UsbReaderNode::vendorId() const {
  std::lock_guard lock(mutex_);
  // idVendor sits little-endian at descriptor bytes 8-9, and idProduct at bytes 10-11.
  return static_cast<uint16_t>(state_.descriptor[8] | state_.descriptor[9] << 8);
}

uint16_t UsbReaderNode::productId() const {
  std::lock_guard lock(mutex_);
  return static_cast<uint16_t>(state_.descriptor[10] | state_.descriptor[11] << 8);
}

std::string UsbReaderNode::openProblem() const {
  std::lock_guard lock(mutex_);
  return openProblem_;
}

void UsbReaderNode::setOpenProblem(std::string problem) {
  std::lock_guard lock(mutex_);
  openProblem_ = std::move(problem);
}

UsbReaderNode::State UsbReaderNode::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

std::shared_ptr<DeviceNodeConnection> UsbReaderNode::connect() {
  // The state is copied under the lock, so the opener runs without holding the node's mutex.
  const State s = state();
  if (!s.attached || !s.opener) {
    setLastError(kErrorFileNotFound);
    return nullptr;
  }
  // If the opener fails without setting an error, kErrorGeneralFailure is reported.
  uint32_t error = kErrorGeneralFailure;
  std::unique_ptr<UsbDeviceIo> io = s.opener(&error);
  if (!io) {
    setLastError(error);
    return nullptr;
  }
  // shared_from_this requires the node to be owned by a shared_ptr; each connection then keeps the
  // node alive.
  return std::make_shared<UsbReaderConnection>(shared_from_this(), s.generation, std::move(io));
}

}  // namespace ridgekit::platform
