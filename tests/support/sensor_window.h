// Writes a sensor window, exposure and gain into a reader's registers the way
// the device does, for tests that drive the transport without the device.
#pragma once

#include <cstdint>

#include "transport/device_transport.h"

namespace ridgekit::testing_support {

inline void writeSensorWindow(transport::DeviceTransport& t, int32_t x, int32_t y, int32_t width, int32_t height) {
  const auto hi = [](int32_t v) { return static_cast<uint8_t>((v >> 8) & 0xFF); };
  const auto lo = [](int32_t v) { return static_cast<uint8_t>(v & 0xFF); };
  const int32_t h1 = height + 1;
  const uint8_t pairs[][2] = {{0xFE, 0x00},
                              {0x09, hi(y)},
                              {0x0A, lo(y)},
                              {0x0B, hi(x)},
                              {0x0C, lo(x)},
                              {0x0D, hi(height + 16)},
                              {0x0E, lo(height + 16)},
                              {0x0F, hi(width + 18)},
                              {0x10, lo(width + 18)},
                              {0x95, hi(h1)},
                              {0x96, lo(h1)},
                              {0x97, hi(width)},
                              {0x98, lo(width)},
                              {0xFE, 0x03},
                              {0x43, hi(width)},
                              {0x42, lo(width)}};
  for (const auto& p : pairs) t.WriteSensorRegister(p[0], p[1]);
}

inline void writeExposureAndGain(transport::DeviceTransport& t, uint32_t exposure, uint8_t gain) {
  t.WriteExposureRegisters(exposure);
  t.WriteGainRegister(gain);
}

}  // namespace ridgekit::testing_support
