// One vendor control request, and the header the driver receives for it.
#pragma once

#include <array>
#include <cstdint>

namespace ridgekit::transport {

inline constexpr uint32_t kDirectionWrite = 0;  // host to device
inline constexpr uint32_t kDirectionRead = 1;   // device to host

struct ControlRequest {
  uint32_t direction = kDirectionWrite;  // low byte used
  uint32_t reserved = 0;
  uint32_t request = 0;  // vendor request code, low byte used
  uint32_t value = 0;    // low 16 bits used
  uint32_t index = 0;    // low 16 bits used
  uint32_t length = 0;   // data bytes
  uint8_t* data = nullptr;
};

// The 10-byte little-endian header of the driver's control call:
// direction, the constant 2 (u16), 0, request, 0, value (u16), index (u16).
inline constexpr uint32_t kControlHeaderSize = 10;
std::array<uint8_t, kControlHeaderSize> encodeControlHeader(const ControlRequest& request);

}  // namespace ridgekit::transport
