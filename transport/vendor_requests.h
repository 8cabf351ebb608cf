// Vendor request codes and the sensor registers the transport writes itself.
#pragma once

#include <cstdint>

namespace ridgekit::transport {

inline constexpr uint8_t kReqStartImageRead = 0x01;
inline constexpr uint8_t kReqFinishImageRead = 0x02;
inline constexpr uint8_t kReqStartImageReadVariant = 0x03;
inline constexpr uint8_t kReqApplySettings = 0x05;  // makes the sensor take the registers written
inline constexpr uint8_t kReqMemoryWrite = 0x08;    // also reads the memory window of AccessMemory
inline constexpr uint8_t kReqMemoryRead = 0x09;
inline constexpr uint8_t kReqParameter = 0x0A;
inline constexpr uint8_t kReqSensorSwitch = 0x11;
inline constexpr uint8_t kReqSwitchB = 0x12;    // SetSwitchB: a second on/off switch of the reader
inline constexpr uint8_t kReqCommand20 = 0x14;  // SendCommand20: a command without data (request 20)
inline constexpr uint8_t kReqFingerContact = 0x16;
inline constexpr uint8_t kReqSensorRegister = 0x22;
inline constexpr uint8_t kReqIdentifier = 0x25;
inline constexpr uint8_t kReqQueryByte = 0x31;   // QueryByte: one status byte of the reader
inline constexpr uint8_t kReqCommand192 = 0xC0;  // SendCommand192: a command with a 16-bit value (request 192)

// Reader memory: requests carry at most this many bytes.
inline constexpr uint32_t kMemoryChunk = 4096;
// ReadMemory: offsets below this go with value 1 and index = offset; the rest with
// value 0 and index = offset - kReadMemoryHighBase.
inline constexpr uint32_t kReadMemoryLowLimit = 0x10000;
inline constexpr uint32_t kReadMemoryHighBase = 0xE000;
// AccessMemory: index = address + this base + offset.
inline constexpr uint32_t kAccessMemoryBase = 0x2000;
// The reader's status words: AccessWordAt1C00 reads or writes the word at this index,
// ReadAt1C04 the 32 bytes at the next, ReadAt1C24 the caller's length at the third.
inline constexpr uint16_t kWordIndex1C00 = 0x1C00;
inline constexpr uint16_t kIndex1C04 = 0x1C04;
inline constexpr uint16_t kIndex1C24 = 0x1C24;
inline constexpr uint32_t kBlock1C04Size = 32;

// Sensor registers.
inline constexpr uint8_t kRegPageSelect = 0xFE;
inline constexpr uint8_t kRegGain = 0xB0;          // page 0
inline constexpr uint8_t kRegExposureHigh = 0x03;  // page 0, exposure bits 8..12
inline constexpr uint8_t kRegExposureLow = 0x04;   // page 0, exposure bits 0..7
inline constexpr uint8_t kRegD0 = 0xD0;            // page 2; WriteRegisterD0 writes it
inline constexpr uint8_t kRegWindowColumn = 0x41;  // 0x41/0x42, high byte first
inline constexpr uint8_t kRegWindowWidth = 0x43;   // 0x43/0x44
inline constexpr uint8_t kRegWindowRow = 0x45;     // 0x45/0x46
inline constexpr uint8_t kRegWindowHeight = 0x47;  // 0x47/0x48
// The window column start counts from the far end of the sensor's pixel array.
inline constexpr int32_t kSensorColumns = 1600;

}  // namespace ridgekit::transport
