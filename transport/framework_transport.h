// The transport over the operating system's biometric framework, for readers the
// framework owns: every driver I/O control call becomes one private control
// operation on the unit's sensor, inside the reader's claim (a named mutex per
// reader index, shared by every process, and the framework's unit lock).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/biometric_framework.h"
#include "platform/named_mutex.h"
#include "transport/device_transport.h"

namespace ridgekit::transport {

inline constexpr uint32_t kNoUnit = 0xFFFFFFFFu;
inline constexpr uint16_t kNoReaderIndex = 0xFFFF;
// How long a claim waits for another user of the reader.
inline constexpr uint32_t kClaimWaitMs = 300;
// Readers are told apart by unit identifier: (id - 1) modulo this gives the index.
inline constexpr uint32_t kUnitIndexModulus = 10;

// The control header the framework's adapter receives for a vendor request: the
// driver's 10-byte header, two zero bytes, the data length (u32) of a write with
// data (else 0), then that data. 20 bytes, or 19 + length for a write with data.
// Empty when the buffer cannot be allocated.
std::vector<uint8_t> encodeFrameworkControlHeader(const ControlRequest& request);

class FrameworkTransport : public DeviceTransport {
 public:
  // Probes the framework again, which binds it for this transport's lifetime when it gets that far.
  FrameworkTransport();
  // Closes the session, releases the claim and the mutex, then ends this
  // transport's binding of the framework.
  ~FrameworkTransport() override;

  int32_t OpenReader(uint16_t index, bool keepClaimed) override;
  int32_t Connect(uint16_t index, uint32_t reserved) override;
  int32_t Disconnect() override;
  int32_t Claim() override;
  int32_t Release() override;
  // The common image read: the framework transport asks for the whole image in one call.
  int32_t ReadImage(uint8_t* buffer, int32_t size, bool variant) override;
  bool ControlTransfer(const ControlRequest& request) override;
  bool IoControl(platform::NodeHandle node, uint32_t code, const void* input, uint32_t inputSize, void* output,
                 uint32_t outputSize, uint32_t* bytesReturned, void* reserved) override;

  // --- State, for tests ----------------------------------------------------------------------
  platform::FrameworkSession session() const { return session_; }
  uint32_t unitId() const { return unitId_; }
  uint16_t readerIndex() const { return readerIndex_; }
  // The claim's nesting depth (kept in the common claim counter).
  int32_t lockCount() const { return claimCount_; }
  // The mutex name of the selected reader; empty before the first Connect.
  std::string mutexName() const;
  bool holdsMutex() const;

 private:
  struct UnitMutex {
    char name[256] = {};
    std::unique_ptr<platform::NamedMutex> handle;  // empty when the mutex did not open
  };
  void closeSession();
  void replaceMutex(uint16_t index);

  platform::FrameworkSession session_ = 0;
  uint32_t unitId_ = kNoUnit;
  char16_t modelText_[64] = {};
  uint16_t readerIndex_ = kNoReaderIndex;
  std::unique_ptr<UnitMutex> unitMutex_;
  char mutexBaseName_[256] = {};
  bool unitLocked_ = false;  // this transport holds the framework's unit lock
  bool bound_ = false;       // this transport holds one binding of the framework
};

}  // namespace ridgekit::transport
