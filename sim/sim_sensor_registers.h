// The register map of the simulated reader's image sensor: which registers exist on
// which page. Written down here on its own, so a test can check that the library
// only writes registers the sensor has.
#pragma once

#include <cstdint>

namespace ridgekit::sim {

// True when the sensor has the register on the page (0xFE, the page select, exists on every page).
bool simSensorHasRegister(uint8_t page, uint8_t reg);

}  // namespace ridgekit::sim
