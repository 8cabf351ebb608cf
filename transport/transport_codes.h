// Status codes of every transport operation; the reader face maps them to its
// own status codes in one place (reader/status_codes.h).
#pragma once

#include <cstdint>

namespace ridgekit::transport {

inline constexpr int32_t kTransportOk = 0;
inline constexpr int32_t kRequestFailed = 1;  // a vendor control request failed (also start/finish of an image read)
inline constexpr int32_t kDriverFailed =
    2;  // a driver call failed, the node did not open, or the reader's memory did not read
inline constexpr int32_t kMissingPointer = 3;    // a required output or input pointer is missing
inline constexpr int32_t kNotOpen = 6;           // the transport is not open, or a required buffer is missing
inline constexpr int32_t kClaimedByOther = 8;    // the reader is claimed by another user
inline constexpr int32_t kNotSupported = 9;      // the operation is not supported by this transport
inline constexpr int32_t kQueryByteFailed = 10;  // QueryByte's request failed

}  // namespace ridgekit::transport
