// Eight pixels of a byte image at a time, in one 64-bit word.
#pragma once

#include <cstdint>
#include <cstring>

namespace ridgekit::scoring {

// Every byte of a word set to 1: times a byte, that byte in every lane.
inline constexpr uint64_t kEveryByte = 0x0101010101010101ULL;

// Whether any of the 8 bytes from p has one of `bits` set (lets a scan pass
// over runs of pixels that carry none of them).
inline bool anyOfEightHas(const uint8_t* p, uint8_t bits) {
  uint64_t w = 0;
  std::memcpy(&w, p, sizeof w);
  return (w & (kEveryByte * bits)) != 0;
}

}  // namespace ridgekit::scoring
