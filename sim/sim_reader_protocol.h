// What the simulated reader knows of the driver protocol and the family's
// requests. Written down here on its own (not taken from the transport) so the
// simulator checks the transport instead of agreeing with it by construction.
#pragma once

#include <cstdint>

namespace ridgekit::sim {

// USB vendor identifier the simulated readers answer with by default: the family's.
inline constexpr uint16_t kSimFamilyVendorId = 0xD1F7;

namespace ioctl {
inline constexpr uint32_t kDescriptor = 0x222004;
inline constexpr uint32_t kBulkRead = 0x22204E;
inline constexpr uint32_t kControl = 0x222059;
inline constexpr uint32_t kClaim = 0x222088;
inline constexpr uint32_t kRelease = 0x22208C;
inline constexpr uint32_t kResetFlag = 0x222098;
// Not an I/O control: the working-state query, recorded and scripted like one.
inline constexpr uint32_t kWorkingStateQuery = 0;
}  // namespace ioctl

namespace req {
inline constexpr uint8_t kStartRead = 0x01;
inline constexpr uint8_t kFinishRead = 0x02;
inline constexpr uint8_t kStartReadVariant = 0x03;
inline constexpr uint8_t kApply = 0x05;
inline constexpr uint8_t kMemoryB = 0x08;
inline constexpr uint8_t kMemoryRead = 0x09;
inline constexpr uint8_t kParameter = 0x0A;
inline constexpr uint8_t kSensorSwitch = 0x11;
inline constexpr uint8_t kSwitchB = 0x12;
inline constexpr uint8_t kCommand20 = 0x14;
inline constexpr uint8_t kFingerContact = 0x16;
inline constexpr uint8_t kSensorRegister = 0x22;
inline constexpr uint8_t kIdentifier = 0x25;
inline constexpr uint8_t kQueryByte = 0x31;
inline constexpr uint8_t kCommand192 = 0xC0;
}  // namespace req

// The reader's memory is one address space. Request 0x09 with value 1 reads
// address = index; request 0x09 with value 0 and request 0x08 (either direction)
// reach address = index + kMemoryWindowB. That is what makes the host's view
// consistent: memory offsets from 0x10000 up are read with value 0 and
// index = offset - 0xE000, and the host's AccessMemory address a is index a + 0x2000,
// i.e. address a + 0x10000.
inline constexpr uint32_t kMemoryWindowB = 0xE000;
inline constexpr uint32_t kMemorySize = 0x20000;

// Sensor register file: 0xFE selects the page of the other registers.
inline constexpr uint8_t kPageSelect = 0xFE;

}  // namespace ridgekit::sim
