// The reader driver's I/O control codes (device type 0x22, any access): what the
// transports send to a device node and what every node (simulated, USB) answers.
#pragma once

#include <cstdint>

namespace ridgekit::platform {

inline constexpr uint32_t kIoctlDeviceDescriptor = 0x222004;  // buffered; 18 bytes in, the same 18 bytes out
inline constexpr uint32_t kIoctlBulkRead = 0x22204E;          // out-direct; 4 zero bytes in, image data out
inline constexpr uint32_t kIoctlControlRequest = 0x222059;    // in-direct; control header in, request data
inline constexpr uint32_t kIoctlClaim = 0x222088;             // buffered; no buffers
inline constexpr uint32_t kIoctlRelease = 0x22208C;           // buffered; no buffers
inline constexpr uint32_t kIoctlResetFlag = 0x222098;         // buffered; 4 bytes out

inline constexpr uint32_t kDeviceDescriptorSize = 18;

}  // namespace ridgekit::platform
