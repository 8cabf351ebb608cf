// The only path from the library to a reader: opening it, its USB identity,
// the claim against other users, vendor control requests and image reads.
//
// Two primitives carry everything: IoControl (one device I/O control call) and
// ControlTransfer (one vendor request carried by IoControl). Every other
// operation is written once on top of them. An implementation supplies the
// primitives and Connect/Disconnect; the framework transport also replaces the
// claim and the image read. The numbers in the comments are the operations'
// positions that the reader device relies on.
#pragma once

#include <cstdint>

#include "platform/device_node.h"
#include "transport/control_request.h"
#include "transport/transport_description.h"

namespace ridgekit::transport {

inline constexpr uint32_t kClosedIndex = 0xFFFFFFFFu;
// How long WaitUntilReady waits for a reset reader to work again: a reader comes back
// on the bus within a few seconds of a reset, so one that takes longer is gone.
inline constexpr uint32_t kReadyLimitMs = 10000;

class DeviceTransport {
 public:
  virtual ~DeviceTransport() = default;  // 0; does not close the node (the owner closes first)
  DeviceTransport(const DeviceTransport&) = delete;
  DeviceTransport& operator=(const DeviceTransport&) = delete;

  // --- Opening and identity ---------------------------------------------------------------
  virtual int32_t OpenReader(uint16_t index, bool keepClaimed);  // 1
  virtual int32_t CloseReader();                                 // 2; always 0
  int32_t Describe(TransportDescription* out) const;             // 3
  int32_t RefreshIdentity();                                     // 9; always 0

  // --- Image read, claim, state -----------------------------------------------------------
  // Reads size rounded up to a multiple of 512 bytes into buffer (which must hold that many).
  virtual int32_t ReadImage(uint8_t* buffer, int32_t size, bool variant);  // 16
  virtual int32_t Claim();                                                 // 21
  virtual int32_t Release();                                               // 22
  int32_t PollResetFlag(uint8_t* flag);                                    // 29
  // 30: polls the node's working state every 100 ms; kDriverFailed when the query fails,
  // or when the reader still does not work after kReadyLimitMs.
  int32_t WaitUntilReady();
  bool IsRevision3() const { return identity_.releaseNumber >= 0x3000; }  // 38
  // 39: called by the finger event worker after every pause; nothing to do on this family.
  virtual int32_t ResumeAfterPause() { return 0; }
  virtual bool IsFrameworkTransport() const { return isFramework_ != 0; }  // 40

  // --- Primitives -------------------------------------------------------------------------
  virtual int32_t Connect(uint16_t index, uint32_t reserved) = 0;  // 41
  virtual int32_t Disconnect() = 0;                                // 42
  // 43: true on success.
  virtual bool ControlTransfer(const ControlRequest& request) = 0;
  // 44: true on success; reserved is always empty.
  virtual bool IoControl(platform::NodeHandle node, uint32_t code, const void* input, uint32_t inputSize, void* output,
                         uint32_t outputSize, uint32_t* bytesReturned, void* reserved) = 0;

  // --- Settings of the transport ----------------------------------------------------------
  int32_t SetSensorBusAddress(const uint32_t* value);
  int32_t SetBlockSize(const uint32_t* value);
  // size bytes of reader memory from address 0, through a cache file named after the identifier.
  int32_t LoadCachedMemory(uint8_t* buffer, uint32_t size);

  // --- Vendor requests (transport codes; see the request table in vendor_requests.h) -------
  int32_t StartImageRead(bool variant);
  int32_t FinishImageRead();                             // 17
  int32_t ApplySettings();                               // 24
  int32_t SendCommand20();                               // the reader's command 20 (request 0x14), without data
  int32_t SendCommand192(uint16_t value);                // the reader's command 192 (request 0xC0) with a 16-bit value
  int32_t SetSensorSwitch(bool on);                      // 28; the sensor's light
  int32_t SetSwitchB(bool on);                           // the reader's second switch (request 0x12)
  int32_t SetParameter(const uint8_t* parameter);        // 18
  int32_t GetParameter(uint32_t* out);                   // 19
  int32_t AccessWordAt1C00(uint32_t* word, bool write);  // 20; the reader's status word at index 0x1C00
  int32_t ReadAt1C04(uint8_t* buffer32);                 // the 32 bytes at index 0x1C04
  int32_t ReadAt1C24(uint8_t* buffer, uint32_t length);  // `length` bytes at index 0x1C24
  int32_t ReadFingerContact(uint8_t* flag);              // 15
  int32_t QueryByte(uint32_t* out);                      // 37; one status byte of the reader (request 0x31)
  int32_t ReadMemory(uint8_t* buffer, uint32_t length, uint32_t reserved = 0);           // 32
  int32_t AccessMemory(uint32_t address, uint8_t* buffer, uint32_t length, bool write);  // 33
  int32_t AccessMemory(uint8_t* buffer, uint32_t length, bool write) { return AccessMemory(0, buffer, length, write); }
  int32_t ReadIdentifier(char* buffer15) { return AccessIdentifier(buffer15, false); }  // 13
  int32_t AccessIdentifier(char* buffer15, bool write);                                 // 14

  // --- Sensor registers -------------------------------------------------------------------
  int32_t WriteSensorRegister(uint8_t reg, uint8_t value);  // 7
  int32_t ReadSensorRegister(uint8_t reg, uint8_t* value);
  int32_t WriteGainRegister(uint32_t value, uint32_t reserved = 0);       // 26
  int32_t WriteExposureRegisters(uint32_t value, uint32_t reserved = 0);  // 27
  int32_t WriteRegisterD0(uint32_t value);                                // sensor register 0xD0 on page 2
  int32_t SetWindow(int32_t column, int32_t row, int32_t width, int32_t height, bool apply);  // 36

  // --- State, for the owner and for tests -------------------------------------------------
  platform::NodeHandle handle() const { return handle_; }
  bool isOpen() const { return handle_ != platform::kInvalidNodeHandle; }
  int32_t claimCount() const { return claimCount_; }
  uint32_t sensorBusAddress() const { return sensorBusAddress_; }
  uint32_t blockSize() const { return blockSize_; }

 protected:
  explicit DeviceTransport(bool isFramework);
  void clearIdentity();
  // Sends one request; true on success.
  bool request(uint32_t direction, uint8_t code, uint16_t value, uint16_t index, uint32_t length, void* data);

  platform::NodeHandle handle_ = platform::kInvalidNodeHandle;
  TransportDescription identity_;  // vendorId .. identifier, in the description's order and widths
  uint32_t sensorBusAddress_ = 0;
  uint32_t blockSize_ = 0;
  int32_t claimCount_ = 0;
  uint8_t isFramework_ = 0;
};

}  // namespace ridgekit::transport
