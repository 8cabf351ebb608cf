#include "sim/sim_sensor_registers.h"

#include <array>

namespace ridgekit::sim {
namespace {

struct Range {
  uint8_t page;
  uint8_t first;
  uint8_t last;
};

// Page 0: core timing, analog front end, black level, sub-window, output size, gains,
// trim registers; page 1: lens shading block; page 2: colour pipeline and statistics;
// page 3: output interface (with a second sub-window block).
constexpr std::array<Range, 13> kRegisters = {{
    {0, 0x01, 0x3B},  // control, exposure, blanking, window, clocks, analog, black level
    {0, 0x41, 0x48},  // sub-window for short check frames
    {0, 0x90, 0x98},  // output format and size
    {0, 0xB0, 0xB6},  // gains
    {0, 0xF7, 0xF8},  // trims of later releases
    {0, 0xFA, 0xFA},
    {1, 0x00, 0x17},  // lens shading, defects, filters
    {2, 0x80, 0x8F},  // colour matrix and tone
    {2, 0xC0, 0xC7},  // statistics and automatic controls
    {2, 0xD0, 0xD0},  // pipeline bypass
    {3, 0x30, 0x33},  // output enable, compression, byte order, FIFO
    {3, 0x40, 0x49},  // line and frame framing, line length, sub-window
    {0, 0xFE, 0xFE},
}};

}  // namespace

bool simSensorHasRegister(uint8_t page, uint8_t reg) {
  if (reg == 0xFE) return true;
  for (const Range& r : kRegisters) {
    if (r.page == page && reg >= r.first && reg <= r.last) return true;
  }
  return false;
}

}  // namespace ridgekit::sim
