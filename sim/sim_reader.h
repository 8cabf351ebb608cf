// A simulated reader of the family behind a device node: it speaks the driver's
// I/O control calls and the family's vendor requests, keeps the state a real
// reader keeps (identity, memory, identifier, paged sensor registers, switches,
// finger contact, claim, reset indicator, power state), can be scripted from
// tests (finger, faults, short reads, resets) and records every call it gets.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/device_node.h"
#include "sim/sim_reader_protocol.h"

namespace ridgekit::sim {

struct SimReaderConfig {
  uint16_t vendorId = kSimFamilyVendorId;
  uint16_t productId = 0x2220;
  uint16_t release = 0x2000;                   // bcdDevice
  std::string identifier = "RKSIM0000000000";  // 15 characters; longer is cut, shorter padded with zero bytes
  uint8_t queryByte = 0x5A;                    // answer of request 0x31
};

// One call the reader received.
struct SimRecord {
  uint64_t connection = 0;  // which open of the node (1, 2, ... in order of opening)
  uint32_t ioctl = 0;       // I/O control code (ioctl::kWorkingStateQuery for the working-state query)
  bool ok = false;
  // Control requests (ioctl::kControl) only:
  uint8_t direction = 0;  // 1 read, 0 write
  uint8_t request = 0;
  uint16_t value = 0;
  uint16_t index = 0;
  uint32_t length = 0;        // data length of a control request; asked length of a bulk read
  uint32_t returned = 0;      // bytes returned
  std::vector<uint8_t> data;  // control data written by the host, or returned to it
};

class SimReader;
// Makes the bytes of one frame when an image read starts (the rest of the read is zeros).
using SimFrameSource = std::function<std::vector<uint8_t>(const SimReader& reader, bool variant)>;
// The time one frame takes, asked when an image read starts (e.g. from the exposure registers).
using SimFrameTimeSource = std::function<uint32_t(const SimReader& reader)>;

class SimReader : public platform::DeviceNode, public std::enable_shared_from_this<SimReader> {
 public:
  explicit SimReader(SimReaderConfig config = {});

  // --- Scripting ----------------------------------------------------------------------------
  void placeFinger();
  void liftFinger();
  // Answer of the finger contact request in place of the finger's (0 contact, 1 none); nullopt restores.
  void setContactByte(std::optional<uint8_t> byte);
  // Fails the nth (1 = next) request with this vendor request code from now on, and count - 1 after it.
  void failRequest(uint8_t requestCode, uint32_t nth = 1, uint32_t count = 1);
  // The same for an I/O control code (or ioctl::kWorkingStateQuery).
  void failIoControl(uint32_t code, uint32_t nth = 1, uint32_t count = 1);
  // Every call fails with probability perMille / 1000, drawn from a generator with this seed (0 turns it off).
  void setRandomFaults(uint32_t seed, uint32_t perMille);
  // Bulk reads return at most this many bytes per call (0: as many as asked).
  void setBulkReadLimit(uint32_t bytes);
  // Bulk reads succeed and return no bytes.
  void setZeroByteBulkReads(bool on);
  // Sensor register writes to registers the check refuses fail, as a sensor that does not
  // acknowledge them (nullptr: every register is writable, the default).
  void setRegisterCheck(std::function<bool(uint8_t page, uint8_t reg)> check);
  // The reader was reset: every open connection sees the reset indicator once, and
  // the working-state query answers "not working" notReadyPolls times.
  void raiseResetFlag(uint32_t notReadyPolls = 0);
  void setFrameSource(SimFrameSource source);
  // Time one frame takes, spent on the platform clock when an image read starts.
  void setFrameTimeMs(uint32_t ms);
  // Frame times from a function instead (a later setFrameTimeMs replaces it again).
  void setFrameTimeSource(SimFrameTimeSource source);
  void setQueryByte(uint8_t value);
  void writeMemory(uint32_t address, const void* data, uint32_t size);
  // Unplugged: every call of an open connection fails, new connections are refused.
  void setDetached(bool detached);
  void clearTraffic();

  // --- Observation --------------------------------------------------------------------------
  SimReaderConfig config() const;
  std::string identifier() const;
  std::vector<SimRecord> traffic() const;
  std::vector<SimRecord> controlTraffic() const;  // only the vendor requests
  std::vector<uint8_t> memory(uint32_t address, uint32_t size) const;
  uint8_t registerValue(uint8_t page, uint8_t reg) const;
  uint8_t currentPage() const;
  uint32_t exposure() const;  // page 0 registers 0x03 (bits 8..12) and 0x04
  uint8_t gain() const;       // page 0 register 0xB0
  bool fingerPresent() const;
  bool sensorSwitch() const;
  bool switchB() const;
  uint32_t parameter() const;
  uint16_t command192() const;
  uint32_t command20Count() const;
  uint32_t applyCount() const;
  bool imageReadActive() const;
  uint64_t claimOwner() const;  // connection holding the claim, 0 when none
  uint32_t openConnections() const;

  // --- The device node ----------------------------------------------------------------------
  std::shared_ptr<platform::DeviceNodeConnection> connect() override;

 private:
  friend class SimConnection;
  struct FaultRule {
    bool isRequest;
    uint32_t code;
    uint32_t skip;
    uint32_t count;
  };
  bool call(uint64_t connection, uint32_t code, const void* input, uint32_t inputSize, void* output,
            uint32_t outputSize, uint32_t* returned);
  bool queryWorkingState(uint64_t connection, bool* working);
  void disconnect(uint64_t connection);
  bool faultDue(bool isRequest, uint32_t code);
  bool control(SimRecord& rec, const uint8_t* header, uint8_t* data, uint32_t length);
  bool memoryAccess(uint32_t address, uint8_t* data, uint32_t length, bool write);
  void record(SimRecord rec);

  mutable std::recursive_mutex mutex_;
  SimReaderConfig config_;
  std::array<char, 15> identifier_{};
  std::vector<uint8_t> memory_;
  std::vector<uint8_t> registers_;  // 256 pages of 256 registers
  uint8_t page_ = 0;
  bool finger_ = false;
  std::optional<uint8_t> contactByte_;
  bool sensorSwitch_ = false;
  bool switchB_ = false;
  uint32_t parameter_ = 0;
  uint16_t command192_ = 0;
  uint32_t command20Count_ = 0;
  uint32_t applyCount_ = 0;
  std::vector<FaultRule> faults_;
  uint32_t randomState_ = 0;
  uint32_t randomPerMille_ = 0;
  uint32_t bulkLimit_ = 0;
  bool zeroByteReads_ = false;
  std::function<bool(uint8_t page, uint8_t reg)> registerCheck_;
  uint32_t notReadyPolls_ = 0;
  SimFrameSource frameSource_;
  uint32_t frameTimeMs_ = 0;
  SimFrameTimeSource frameTimeSource_;
  bool imageActive_ = false;
  std::vector<uint8_t> frame_;
  std::size_t frameCursor_ = 0;
  bool detached_ = false;
  uint64_t nextConnection_ = 1;
  uint64_t claimOwner_ = 0;
  std::vector<uint64_t> connections_;
  std::vector<uint64_t> resetPending_;  // connections that have not yet seen the last reset
  std::vector<SimRecord> traffic_;
};

}  // namespace ridgekit::sim
