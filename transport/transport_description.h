// The identity of an opened reader, as the transport reports it.
#pragma once

#include <cstdint>

namespace ridgekit::transport {

// 32 bytes, copied unchanged into the reader device and (bytes 16..31) into the
// enumeration list.
struct TransportDescription {
  uint32_t vendorId = 0;       // USB vendor identifier from the device descriptor
  uint32_t productId = 0;      // USB product identifier
  uint32_t releaseNumber = 0;  // USB device release number (bcdDevice)
  uint32_t index = 0;          // transport index of the device node, 0..9
  char identifier[16] = {};    // 15 bytes read from the reader, then a zero byte
};
static_assert(sizeof(TransportDescription) == 32);

// Length of the reader identifier in characters (without the terminator).
inline constexpr uint32_t kIdentifierLength = 15;

}  // namespace ridgekit::transport
