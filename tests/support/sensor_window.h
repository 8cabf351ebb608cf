// The sensor window writer, and exposure and gain written into a reader's registers,
// for tests that drive the transport without the device.
#pragma once

#include <cstdint>

#include "reader/sensor_window.h"
#include "transport/device_transport.h"

namespace ridgekit::testsupport {

inline void writeExposureAndGain(transport::DeviceTransport& t, uint32_t exposure, uint8_t gain) {
  t.WriteExposureRegisters(exposure);
  t.WriteGainRegister(gain);
}

}  // namespace ridgekit::testsupport
