/*
 * Programs the sensor's capture window by writing register/value pairs through the transport:
 * origin, frame size and read-out rows on register page 0, then the width on page 3.
 */
#include "reader/sensor_window.h"

#include "reader/default_registers.h"
#include "transport/transport_codes.h"

namespace ridgekit::reader {

int32_t WriteSensorWindow(transport::DeviceTransport& transport, int32_t x, int32_t y, int32_t width, int32_t height) {
  // Sensors of the third revision read out exactly the window's rows; older ones one more.
  const int32_t rows = transport.IsRevision3() ? height : height + 1;
  // Every value is split into high and low bytes. For example, width 300 gives high byte 1 and low
  // byte 44.
  const auto hi = [](int32_t v) { return static_cast<uint8_t>(v >> 8); };
  const auto lo = [](int32_t v) { return static_cast<uint8_t>(v % 256); };
  // The two 0xFE writes select the register page, so each page select must stay ahead of the
  // registers that follow it.
  const RegisterPair pairs[] = {
      {0xFE, 0x00},
      {0x09, hi(y)},
      {0x0A, lo(y)},
      {0x0B, hi(x)},
      {0x0C, lo(x)},
      {0x0D, hi(height + 16)},
      {0x0E, lo(height + 16)},
      {0x0F, hi(width + 18)},
      {0x10, lo(width + 18)},
      {0x95, hi(rows)},
      {0x96, lo(rows)},
      {0x97, hi(width)},
      {0x98, lo(width)},
      {0xFE, 0x03},
      {0x43, hi(width)},
      {0x42, lo(width)},
  };
  int32_t result = transport::kTransportOk;
  // Every pair is written even after a failure, and the result keeps the code of the last failing
  // write.
  for (const RegisterPair& p : pairs) {
    const int32_t r = transport.WriteSensorRegister(p.address, p.value);
    if (r != transport::kTransportOk) result = r;
  }
  return result;
}

}  // namespace ridgekit::reader
