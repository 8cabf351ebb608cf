// Frames of the simulated reader for the software finger check: the sensor switch
// lights the glass. Lit, a finger on the glass shows bright ridges over the whole
// check window; unlit, or with no finger, the sensor sees only a dim, noisy glass.
#pragma once

#include <cstdint>

#include "sim/sim_reader.h"

namespace ridgekit::sim {

// Width and height of the frames this source makes (the check window of the finger check).
inline constexpr uint32_t kPresenceFrameWidth = 320;
inline constexpr uint32_t kPresenceFrameHeight = 80;

// A frame source for SimReader::setFrameSource; the noise is the same on every machine for a seed.
SimFrameSource presenceCheckFrames(uint32_t seed = 1);

}  // namespace ridgekit::sim
