// The device node of one reader on USB: the driver's node calls mapped to USB
// transfers, independent of the USB library underneath (UsbDeviceIo), so the
// mapping is tested and measured on its own.
//
// Node call              USB
// device descriptor      the 18 bytes of the device descriptor, as the device reported it at arrival
// vendor request         control transfer, vendor type, device recipient, with the header's
//                        direction, request, value and index; the data buffer in both directions
// bulk image read        bulk IN transfer on the reader interface's bulk IN endpoint
// claim / release        claim / release of the reader interface
// reset indicator        1, once per open, after the reader re-enumerated on the same port
//                        (the open follows it to the new device; its claim is taken again)
// working state          working while the reader is attached; the query fails once it
//                        is gone, so a wait for a removed reader ends instead of polling forever
//
// Every call on a reader that went away fails with kErrorDeviceNotConnected.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/device_node.h"
#include "platform/io_control_codes.h"

namespace ridgekit::platform {

// A vendor request finishes in milliseconds; 2 s covers a slow sensor start and
// still frees the claim soon when a reader stops answering.
inline constexpr uint32_t kUsbControlTimeoutMs = 2000;
// One bulk chunk (the transport asks at most its block size, 76800 bytes, about
// 2 ms at high speed); 2 s bounds a sensor that stopped sending.
inline constexpr uint32_t kUsbBulkTimeoutMs = 2000;
// Zero-length packets in a row that a bulk read skips before it reports 0 bytes:
// a reader may close a transfer that ended on a packet boundary with one.
inline constexpr uint32_t kUsbZeroLengthRetries = 3;

enum class UsbResult { Ok, Timeout, Stall, NoDevice, Access, Busy, Overflow, Failed };

// One open USB device.
class UsbDeviceIo {
 public:
  virtual ~UsbDeviceIo() = default;
  virtual UsbResult control(bool in, uint8_t request, uint16_t value, uint16_t index, uint8_t* data, uint16_t length,
                            uint32_t timeoutMs, uint32_t* transferred) = 0;
  virtual UsbResult bulkIn(uint8_t* data, uint32_t length, uint32_t timeoutMs, uint32_t* transferred) = 0;
  virtual UsbResult claimInterface() = 0;
  virtual UsbResult releaseInterface() = 0;
};

// Opens the device; nullptr with *error set to a last-error value on failure.
using UsbOpener = std::function<std::unique_ptr<UsbDeviceIo>(uint32_t* error)>;

// The last-error value for a USB failure.
uint32_t usbResultError(UsbResult result);

// The node at one reader index. It follows the reader plugged in at one port: when
// that reader goes away the node refuses new opens, and when a reader with the same
// identifiers comes back on the same port the node serves it again under the same
// index (open handles see the reset indicator once).
class UsbReaderNode : public DeviceNode, public std::enable_shared_from_this<UsbReaderNode> {
 public:
  UsbReaderNode(uint16_t index, std::string port);
  uint16_t index() const { return index_; }
  const std::string& port() const { return port_; }

  // A reader arrived: its device descriptor and how to open it.
  void attach(const uint8_t (&descriptor)[kDeviceDescriptorSize], UsbOpener opener);
  // The reader went away.
  void detach();
  bool attached() const;
  uint16_t vendorId() const;
  uint16_t productId() const;
  // Why the last open failed ("" after a good one).
  std::string openProblem() const;
  void setOpenProblem(std::string problem);

  std::shared_ptr<DeviceNodeConnection> connect() override;

 private:
  friend class UsbReaderConnection;
  struct State {
    uint64_t generation = 0;  // counts arrivals
    bool attached = false;
    uint8_t descriptor[kDeviceDescriptorSize] = {};
    UsbOpener opener;
  };
  State state() const;

  const uint16_t index_;
  const std::string port_;
  mutable std::mutex mutex_;
  State state_;
  std::string openProblem_;
};

}  // namespace ridgekit::platform
