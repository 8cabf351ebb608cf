// The supported reader family: its USB vendor identifier and product identifiers.
#pragma once

#include <cstdint>

namespace ridgekit::reader {

// The family's USB vendor identifier; this is the one place it is written.
inline constexpr uint32_t kFamilyVendorId = 0xD1F7;
inline constexpr uint32_t kFamilyProductIds[] = {0x2220, 0x2230, 0x2240};
// Transport indices that are probed: 0..9.
inline constexpr uint32_t kProbedIndices = 10;

inline bool IsFamilyReader(uint32_t vendorId, uint32_t productId) {
  if (vendorId != kFamilyVendorId) return false;
  for (uint32_t p : kFamilyProductIds) {
    if (p == productId) return true;
  }
  return false;
}

}  // namespace ridgekit::reader
