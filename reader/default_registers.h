// The sensor register set every reader of the family gets at initialisation.
#pragma once

#include <array>
#include <cstdint>

namespace ridgekit::reader {

struct RegisterPair {
  uint8_t address;
  uint8_t value;
};

inline constexpr std::size_t kDefaultRegisterCount = 142;
// Written in order with page selects (0xFE) among them; see default_registers.cpp.
extern const std::array<RegisterPair, kDefaultRegisterCount> kDefaultRegisters;

}  // namespace ridgekit::reader
