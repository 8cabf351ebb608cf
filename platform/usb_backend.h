// Real readers on USB through libusb: the backend registers a device node (an
// UsbReaderNode, platform/usb_reader_node.h) under the reader path of a free
// transport index for every attached reader, and removes it when the reader goes.
//
// It starts on the first open of any device node (so enumeration and opening see
// the readers already attached), then follows libusb's hot-plug events on a
// thread of its own, or rescans once a second where hot-plug is not supported.
// A reader keeps its index while it stays plugged in (and gets it back when it
// returns to the same port). Built without libusb (RIDGEKIT_WITH_LIBUSB off, and
// on Windows, where the driver's nodes serve), every function here does nothing.
//
// RIDGEKIT_USB_READERS=0 (or off) keeps the backend from starting, e.g. for tests
// that must see only simulated readers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ridgekit::platform {

// The udev rules file that gives the seat's user access to the readers' USB nodes.
inline constexpr const char* kUsbUdevRulesFile = "70-ridgekit.rules";

// One USB device with a reader's identifiers.
struct UsbReaderInfo {
  uint8_t bus = 0;
  uint8_t address = 0;
  std::string port;  // bus-port.port...
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  uint16_t release = 0;  // bcdDevice
  std::string serial;    // the serial-number string, when the device has one and it could be read
  int32_t index = -1;    // transport index of its node; -1 when it has none
  std::string nodePath;
  std::string problem;  // why it has no node or cannot be opened; empty when all is well
};

// Whether this build has the backend.
bool usbBackendAvailable();
// Starts the backend unless it runs, was switched off, or could not start.
void ensureUsbReaders();
// Stops the backend and removes its nodes (open handles then fail); the next
// ensureUsbReaders() starts it again. For tests and orderly shutdown.
void stopUsbReaders();
// The attached USB devices with reader identifiers, in index order (devices
// without a node last). Starts the backend if needed.
std::vector<UsbReaderInfo> usbReaders();
// Why the backend is not running ("" when it runs).
std::string usbBackendProblem();

}  // namespace ridgekit::platform
