#include "sim/sim_presence_frames.h"

#include <memory>

namespace ridgekit::sim {
namespace {

// Grey levels of the glass unlit and lit, of the lit finger's valleys and ridges, and the noise amplitude.
constexpr int32_t kUnlitGlass = 18;
constexpr int32_t kLitGlass = 24;
constexpr int32_t kLitValley = 110;
constexpr int32_t kLitRidge = 190;
constexpr int32_t kNoise = 6;
// Ridge period in pixels: about 9 pixels at 500 dots per inch.
constexpr uint32_t kRidgePeriod = 9;

}  // namespace

SimFrameSource presenceCheckFrames(uint32_t seed) {
  auto state = std::make_shared<uint32_t>(seed == 0 ? 1 : seed);
  return [state](const SimReader& reader, bool) {
    const bool lit = reader.sensorSwitch();
    const bool finger = reader.fingerPresent();
    std::vector<uint8_t> frame(kPresenceFrameWidth * kPresenceFrameHeight);
    for (uint32_t y = 0; y < kPresenceFrameHeight; ++y) {
      for (uint32_t x = 0; x < kPresenceFrameWidth; ++x) {
        *state = *state * 1664525u + 1013904223u;  // a plain LCG: the same frames on every machine
        const int32_t noise = static_cast<int32_t>((*state >> 16) % (2 * kNoise + 1)) - kNoise;
        int32_t v = kUnlitGlass;
        if (lit) {
          // Slanted ridges, so neighbouring rows and columns differ as on a real print.
          const bool ridge = ((x + y / 2) % kRidgePeriod) < kRidgePeriod / 2;
          v = finger ? (ridge ? kLitRidge : kLitValley) : kLitGlass;
        }
        v += noise;
        frame[y * kPresenceFrameWidth + x] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
      }
    }
    return frame;
  };
}

}  // namespace ridgekit::sim
