// The supported reader family: its USB vendor identifier and product identifiers.
#pragma once

#include <cstdint>

#include "platform/usb_reader_ids.h"

namespace ridgekit::reader {

// The family's USB vendor identifier; this is the one place it is written.
inline constexpr uint32_t kFamilyVendorId = 0xD1F7;
inline constexpr uint32_t kFamilyProductIds[] = {0x2220, 0x2230, 0x2240};
// Transport indices that are probed: 0..9.
inline constexpr uint32_t kProbedIndices = 10;

// A reader of the family: the built-in identifiers, or identifiers the host or
// RIDGEKIT_USB_IDS added for family readers that carry others.
inline bool IsFamilyReader(uint32_t vendorId, uint32_t productId) {
  if (vendorId == kFamilyVendorId) {
    for (uint32_t p : kFamilyProductIds) {
      if (p == productId) return true;
    }
  }
  return vendorId <= 0xFFFF && productId <= 0xFFFF &&
         platform::isAddedUsbReaderId(static_cast<uint16_t>(vendorId), static_cast<uint16_t>(productId));
}

}  // namespace ridgekit::reader
