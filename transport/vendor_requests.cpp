// The vendor requests and register sequences of the reader family, written on
// top of ControlTransfer.
#include "transport/vendor_requests.h"

#include <algorithm>
#include <cstring>

#include "transport/device_transport.h"
#include "transport/transport_codes.h"

namespace ridgekit::transport {
namespace {

// Every wrapper below reports through this, so any failed request becomes kRequestFailed, whatever
// the request was.
int32_t outcome(bool ok) { return ok ? kTransportOk : kRequestFailed; }
// Splits a value for the high/low register pairs, and bits above 15 are dropped: 1590 (0x636)
// gives high 0x06 and low 0x36.
uint8_t highByte(int32_t v) { return static_cast<uint8_t>((v >> 8) & 0xFF); }
uint8_t lowByte(int32_t v) { return static_cast<uint8_t>(v & 0xFF); }

}  // namespace

int32_t DeviceTransport::StartImageRead(bool variant) {
  // The variant flag only chooses request 0x03 over 0x01; neither carries a value, index or data.
  return outcome(request(kDirectionWrite, variant ? kReqStartImageReadVariant : kReqStartImageRead, 0, 0, 0, nullptr));
}

int32_t DeviceTransport::FinishImageRead() {
  return outcome(request(kDirectionWrite, kReqFinishImageRead, 0, 0, 0, nullptr));
}

int32_t DeviceTransport::ApplySettings() {
  // Sent with value 1 and no data.
  return outcome(request(kDirectionWrite, kReqApplySettings, 1, 0, 0, nullptr));
}

int32_t DeviceTransport::SendCommand20() { return outcome(request(kDirectionWrite, kReqCommand20, 0, 0, 0, nullptr)); }

int32_t DeviceTransport::SendCommand192(uint16_t value) {
  return outcome(request(kDirectionWrite, kReqCommand192, value, 0, 0, nullptr));
}

int32_t DeviceTransport::SetSensorSwitch(bool on) {
  return outcome(request(kDirectionWrite, kReqSensorSwitch, on ? 1 : 0, 0, 0, nullptr));
}

int32_t DeviceTransport::SetSwitchB(bool on) {
  return outcome(request(kDirectionWrite, kReqSwitchB, on ? 1 : 0, 0, 0, nullptr));
}

int32_t DeviceTransport::SetParameter(const uint8_t* p) {
  if (p == nullptr) return kMissingPointer;
  // p holds two little-endian 16-bit fields: {0x34, 0x12, 0x02, 0x00} sends value 0x1234 with
  // index 2.
  const auto value = static_cast<uint16_t>(p[0] + 256 * p[1]);
  const auto index = static_cast<uint16_t>(p[2] + 256 * p[3]);
  return outcome(request(kDirectionWrite, kReqParameter, value, index, 0, nullptr));
}

int32_t DeviceTransport::GetParameter(uint32_t* out) {
  uint8_t bytes[4] = {};
  // The four reply bytes are requested even when out is null. They are assembled little-endian, so
  // {0x78, 0x56, 0x34, 0x12} gives 0x12345678.
  if (!request(kDirectionRead, kReqParameter, 0, 0, sizeof bytes, bytes)) return kRequestFailed;
  if (out != nullptr) {
    *out = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  }
  return kTransportOk;
}

int32_t DeviceTransport::AccessWordAt1C00(uint32_t* word, bool write) {
  // word is the 4-byte data buffer in both directions: a read fills it, a write sends it.
  return outcome(request(write ? kDirectionWrite : kDirectionRead, write ? kReqMemoryWrite : kReqMemoryRead, 0,
                         kWordIndex1C00, 4, word));
}

int32_t DeviceTransport::ReadAt1C04(uint8_t* buffer32) {
  return outcome(request(kDirectionRead, kReqMemoryRead, 0, kIndex1C04, kBlock1C04Size, buffer32));
}

int32_t DeviceTransport::ReadAt1C24(uint8_t* buffer, uint32_t length) {
  return outcome(request(kDirectionRead, kReqMemoryRead, 0, kIndex1C24, length, buffer));
}

int32_t DeviceTransport::ReadFingerContact(uint8_t* flag) {
  uint8_t status[4] = {};
  if (!request(kDirectionRead, kReqFingerContact, 0, 0, sizeof status, status)) return kRequestFailed;
  // The reader answers 0 while a finger touches the sensor and 1 when none does;
  // any other answer leaves the caller's flag as it was.
  if (flag != nullptr) {
    if (status[0] == 0) *flag = 1;
    if (status[0] == 1) *flag = 0;
  }
  return kTransportOk;
}

int32_t DeviceTransport::QueryByte(uint32_t* out) {
  if (out == nullptr) return kNotOpen;
  // Only one byte is requested into this four-byte scratch. memcpy takes the byte at the lowest
  // address, so the result does not depend on byte order.
  uint32_t scratch = 0xAAAAAAAAu;
  if (!request(kDirectionRead, kReqQueryByte, 0, 0, 1, &scratch)) return kQueryByteFailed;
  uint8_t first = 0;
  std::memcpy(&first, &scratch, 1);
  *out = first;
  return kTransportOk;
}

// Splits length into requests of at most 4096 bytes. 10000 bytes go as 4096 at index 0, 4096 at
// 4096, then 1808 at 8192, all with value 1. From offset 0x10000 the value is 0 and the index is
// offset − 0xE000, so 0x10000 maps to index 0x2000. A length of 0 still sends one empty request,
// and a null buffer is passed on as null.
int32_t DeviceTransport::ReadMemory(uint8_t* buffer, uint32_t length, uint32_t /*reserved*/) {
  uint32_t offset = 0;
  for (;;) {
    const bool last = length - offset <= kMemoryChunk;
    const uint32_t n = last ? length - offset : kMemoryChunk;
    const bool low = offset < kReadMemoryLowLimit;
    const auto value = static_cast<uint16_t>(low ? 1 : 0);
    const auto index = static_cast<uint16_t>(low ? offset : offset - kReadMemoryHighBase);
    if (!request(kDirectionRead, kReqMemoryRead, value, index, n, buffer == nullptr ? nullptr : buffer + offset)) {
      return kRequestFailed;
    }
    offset += n;
    if (last) return kTransportOk;
  }
}

int32_t DeviceTransport::AccessMemory(uint32_t address, uint8_t* buffer, uint32_t length, bool write) {
  uint32_t offset = 0;
  for (;;) {
    const bool last = length - offset <= kMemoryChunk;
    const uint32_t n = last ? length - offset : kMemoryChunk;
    // The index is cut to 16 bits: address 0x100 at offset 4096 gives 0x100 + 0x2000 + 0x1000 =
    // 0x3100. Reads and writes both use request 0x08; only the direction differs.
    const auto index = static_cast<uint16_t>(address + kAccessMemoryBase + offset);
    if (!request(write ? kDirectionWrite : kDirectionRead, kReqMemoryWrite, 0, index, n,
                 buffer == nullptr ? nullptr : buffer + offset)) {
      return kRequestFailed;
    }
    offset += n;
    if (last) return kTransportOk;
  }
}

int32_t DeviceTransport::AccessIdentifier(char* buffer15, bool write) {
  if (buffer15 == nullptr) return kMissingPointer;
  // 15 UTF-16 code units, low byte first; the reader's characters are single bytes.
  uint8_t units[2 * kIdentifierLength] = {};
  if (write) {
    // Characters go to the even bytes; the odd bytes stay zero from the initializer.
    for (uint32_t i = 0; i < kIdentifierLength; ++i) units[2 * i] = static_cast<uint8_t>(buffer15[i]);
    return outcome(request(kDirectionWrite, kReqIdentifier, 0, 0, sizeof units, units));
  }
  if (!request(kDirectionRead, kReqIdentifier, 0, 0, sizeof units, units)) return kRequestFailed;
  // Exactly 15 characters are stored and no terminator is added; the odd reply bytes are dropped.
  for (uint32_t i = 0; i < kIdentifierLength; ++i) buffer15[i] = static_cast<char>(units[2 * i]);
  return kTransportOk;
}

int32_t DeviceTransport::WriteSensorRegister(uint8_t reg, uint8_t value) {
  // Every register access carries this low byte of sensorBusAddress_ as value and the register
  // number as index.
  const auto bus = static_cast<uint16_t>(sensorBusAddress_ & 0xFFu);
  uint8_t data = value;
  if (!request(kDirectionWrite, kReqSensorRegister, bus, reg, 1, &data)) return kRequestFailed;
  uint8_t readBack = 0;  // read back as the sensor bus expects; the byte and its outcome are not used
  request(kDirectionRead, kReqSensorRegister, bus, reg, 1, &readBack);
  return kTransportOk;
}

int32_t DeviceTransport::ReadSensorRegister(uint8_t reg, uint8_t* value) {
  uint8_t data = 0;
  if (!request(kDirectionRead, kReqSensorRegister, static_cast<uint16_t>(sensorBusAddress_ & 0xFFu), reg, 1, &data)) {
    return kRequestFailed;
  }
  if (value != nullptr) *value = data;
  return kTransportOk;
}

int32_t DeviceTransport::WriteGainRegister(uint32_t value, uint32_t /*reserved*/) {
  // The gain register sits on page 0, so a failed page select returns before the gain is written.
  const int32_t r = WriteSensorRegister(kRegPageSelect, 0x00);
  if (r != kTransportOk) return r;
  return WriteSensorRegister(kRegGain, static_cast<uint8_t>(value & 0xFFu));
}

int32_t DeviceTransport::WriteRegisterD0(uint32_t value) {
  const int32_t r = WriteSensorRegister(kRegPageSelect, 0x02);
  if (r != kTransportOk) return r;
  return WriteSensorRegister(kRegD0, static_cast<uint8_t>(value & 0xFFu));
}

int32_t DeviceTransport::WriteExposureRegisters(uint32_t value, uint32_t /*reserved*/) {
  // Here the results of the page select and the high byte are ignored; only the low byte's outcome
  // is returned. Value 0x2345 writes high 0x03 (bits 8..12) and low 0x45.
  WriteSensorRegister(kRegPageSelect, 0x00);
  WriteSensorRegister(kRegExposureHigh, static_cast<uint8_t>((value >> 8) & 0x1Fu));
  return WriteSensorRegister(kRegExposureLow, static_cast<uint8_t>(value & 0xFFu));
}

int32_t DeviceTransport::SetWindow(int32_t column, int32_t row, int32_t width, int32_t height, bool apply) {
  // The column start counts from the far end: column 100 with width 800 gives 1600 − 100 − 800 =
  // 700 (0x02BC), so 0x02 goes to 0x41 and 0xBC to 0x42. Width and height are written plus 3.
  const int32_t pairs[4][2] = {{kRegWindowColumn, kSensorColumns - column - width},
                               {kRegWindowWidth, width + 3},
                               {kRegWindowRow, row},
                               {kRegWindowHeight, height + 3}};
  int32_t last = kTransportOk;
  // Each pair is written high byte first. Only the low write's outcome is kept, so last ends as
  // the height low byte's result.
  for (const auto& [reg, v] : pairs) {
    WriteSensorRegister(static_cast<uint8_t>(reg), highByte(v));
    last = WriteSensorRegister(static_cast<uint8_t>(reg + 1), lowByte(v));
  }
  // With apply set, ApplySettings' outcome replaces the register results.
  return apply ? ApplySettings() : last;
}

}  // namespace ridgekit::transport
