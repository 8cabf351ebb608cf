// The calling thread's last platform error value, set by failing platform
// calls (and by simulated devices behind device nodes).
#pragma once

#include <cstdint>

namespace ridgekit::platform {

// Error values the library looks at or sets, in the numbering hosts of this
// library expect (170: the device is busy with another user).
inline constexpr uint32_t kErrorNone = 0;
inline constexpr uint32_t kErrorFileNotFound = 2;
inline constexpr uint32_t kErrorAccessDenied = 5;
inline constexpr uint32_t kErrorInvalidHandle = 6;
inline constexpr uint32_t kErrorGeneralFailure = 31;
inline constexpr uint32_t kErrorSharingViolation = 32;
inline constexpr uint32_t kErrorBadLength = 24;  // a device answered with more or fewer bytes than asked
inline constexpr uint32_t kErrorInvalidParameter = 87;
inline constexpr uint32_t kErrorTimeout = 121;  // a device did not answer in time
inline constexpr uint32_t kErrorBusy = 170;
inline constexpr uint32_t kErrorNotOwner = 288;
inline constexpr uint32_t kErrorDeviceNotConnected = 1167;

uint32_t lastError();
void setLastError(uint32_t value);

}  // namespace ridgekit::platform
