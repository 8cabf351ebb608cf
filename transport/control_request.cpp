/*
 * Packs a ControlRequest into the driver's fixed 10-byte header; length and data travel outside
 * it.
 */
#include "transport/control_request.h"

namespace ridgekit::transport {

std::array<uint8_t, kControlHeaderSize> encodeControlHeader(const ControlRequest& r) {
  std::array<uint8_t, kControlHeaderSize> h{};
  h[0] = static_cast<uint8_t>(r.direction & 0xFFu);
  h[1] = 2;  // u16 2, low byte first
  h[2] = 0;
  h[3] = 0;
  h[4] = static_cast<uint8_t>(r.request & 0xFFu);
  h[5] = 0;
  h[6] = static_cast<uint8_t>(r.value & 0xFFu);
  // Little-endian split: value 0x1234 gives byte 6 = 0x34 and byte 7 = 0x12.
  h[7] = static_cast<uint8_t>((r.value >> 8) & 0xFFu);
  h[8] = static_cast<uint8_t>(r.index & 0xFFu);
  h[9] = static_cast<uint8_t>((r.index >> 8) & 0xFFu);
  return h;
}

}  // namespace ridgekit::transport
