// Attaches simulated readers at transport indices 0..9 through the platform's
// device node registry, and detaches them again (at the latest when the bay ends).
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "sim/sim_frame.h"
#include "sim/sim_reader.h"

namespace ridgekit::sim {

inline constexpr uint16_t kSimReaderSlots = 10;

class SimReaderBay {
 public:
  SimReaderBay() = default;
  ~SimReaderBay();
  SimReaderBay(const SimReaderBay&) = delete;
  SimReaderBay& operator=(const SimReaderBay&) = delete;

  // Attaches a reader at the index (replacing one already there); nullptr for an index above 9.
  std::shared_ptr<SimReader> attach(uint16_t index, SimReaderConfig config);
  // A family reader with an identifier made from the index ("RKSIM00000000" + two digits),
  // physically simulated: its optics (different per index) with their calibration
  // record in its memory, and frames rendered by its image sensor.
  std::shared_ptr<SimReader> attach(uint16_t index);
  // Unplugs the reader: its node disappears and open connections fail from now on.
  void detach(uint16_t index);
  void detachAll();
  std::shared_ptr<SimReader> at(uint16_t index) const;
  // The image sensor of a reader attached by attach(index); nullptr otherwise.
  std::shared_ptr<SimSensor> sensorAt(uint16_t index) const;

 private:
  std::array<std::shared_ptr<SimReader>, kSimReaderSlots> readers_;
  std::array<std::shared_ptr<SimSensor>, kSimReaderSlots> sensors_;
};

// The identifier attach(index) gives.
std::string simReaderIdentifier(uint16_t index);

}  // namespace ridgekit::sim
