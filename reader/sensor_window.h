// The sensor window registers: where the sensor's frame starts and how large it is.
#pragma once

#include <cstdint>

#include "transport/device_transport.h"

namespace ridgekit::reader {

// Writes the window (page 0 start, size and read-out rows, page 3 width) through the
// transport. Returns the transport code of the last failed write, or success.
int32_t WriteSensorWindow(transport::DeviceTransport& transport, int32_t x, int32_t y, int32_t width, int32_t height);

}  // namespace ridgekit::reader
