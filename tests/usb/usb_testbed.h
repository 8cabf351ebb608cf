// A umockdev testbed with USB readers whose usbfs requests a simulated reader
// answers: the unmodified libusb enumerates and drives them, so the USB backend,
// the transport, the device and the capture run against the simulated sensor.
//
// The process must run with umockdev's preload library (CTest sets LD_PRELOAD;
// see tests/CMakeLists.txt).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/sim_reader.h"

namespace ridgekit::testing_support {

// One USB device of the testbed: its descriptors and what stands behind it.
struct UsbTestDevice {
  uint16_t vendorId = 0xD1F7;
  uint16_t productId = 0x2220;
  uint16_t release = 0x2000;
  std::string serial = "RKUSB-0001";
  uint8_t interfaceClass = 0xFF;
  bool bulkIn = true;             // the interface has its bulk IN endpoint
  std::size_t descriptorCut = 0;  // when set, the descriptors end after this many bytes
  uint8_t port = 1;               // port on the root hub of bus 1
  uint8_t address = 2;            // device address on bus 1
};

// Answers a device's usbfs requests from a simulated reader: vendor control
// transfers and bulk IN transfers become the reader's node calls, the interface
// claim its claim.
class SimUsbHandler;

class UsbTestbed {
 public:
  UsbTestbed();
  ~UsbTestbed();
  UsbTestbed(const UsbTestbed&) = delete;
  UsbTestbed& operator=(const UsbTestbed&) = delete;

  // Adds the device (announced by an "add" event) behind the reader (nullptr: a
  // device nothing answers). Returns its number for the calls below.
  int add(const UsbTestDevice& device, std::shared_ptr<sim::SimReader> reader);
  // Unplugs it: requests in flight fail as on a real disconnect, then a "remove"
  // event and the device's files go.
  void remove(int device);
  // Adds the device with a recording (record/writeRecording below) that umockdev
  // replays in order, with no handler and no simulated reader behind it.
  int addReplayed(const UsbTestDevice& device, const std::string& recording);
  std::string devicePath(int device) const;  // /dev/bus/usb/BBB/DDD
  std::string sysfsPath(int device) const;
  std::string rootDir() const;

  // Faults of the USB layer itself.
  void answerControlShort(int device, uint32_t missingBytes);  // IN control transfers answer fewer bytes
  void overflowBulk(int device, bool on);                      // bulk IN transfers end with an overflow

  // Records every URB of the device from now on as umockdev pcap replay data
  // (usbmon's memory-mapped records); written by writeRecording.
  void record(int device, bool on);
  bool writeRecording(int device, const std::string& path) const;

 private:
  struct Device;
  struct Impl;
  void addDevice(Device& device, bool withHandler);
  std::unique_ptr<Impl> impl_;
};

// Waits (up to a few seconds, polling) until pred holds; whether it did.
template <typename Pred>
bool eventually(Pred pred);

}  // namespace ridgekit::testing_support

#include "tests/usb/usb_testbed_wait.h"
