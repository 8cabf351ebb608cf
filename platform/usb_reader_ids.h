// Which USB devices are readers: the family's vendor and product identifiers,
// plus identifiers a host adds (SetUsbReaderIds) or the environment adds
// (RIDGEKIT_USB_IDS), for readers of the family that carry other identifiers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ridgekit::platform {

struct UsbId {
  uint16_t vendor = 0;
  uint16_t product = 0;
  bool operator==(const UsbId&) const = default;
};

// The family's identifiers, written here on their own because the platform layer
// sits below the reader face (a test checks they agree with reader/reader_family.h).
inline constexpr uint16_t kUsbFamilyVendorId = 0xD1F7;
inline constexpr UsbId kUsbFamilyIds[] = {{0xD1F7, 0x2220}, {0xD1F7, 0x2230}, {0xD1F7, 0x2240}};

// The environment variable that adds identifiers.
inline constexpr const char* kUsbIdsVariable = "RIDGEKIT_USB_IDS";

struct UsbIdList {
  std::vector<UsbId> ids;
  std::vector<std::string> errors;  // one line per entry that did not parse; the entry is skipped
};

// Parses "vvvv:pppp" entries (hexadecimal, an optional 0x before each half)
// separated by commas, semicolons or white space. source names where the text
// came from in the error lines.
UsbIdList parseUsbIds(std::string_view text, std::string_view source);

// Replaces the host's added identifiers; returns the entries that did not parse
// (the others take effect for readers that arrive afterwards).
std::vector<std::string> setHostUsbReaderIds(std::string_view text);

// The built-in identifiers, then the host's, then those of RIDGEKIT_USB_IDS
// (read at every call), without repeats.
std::vector<UsbId> usbReaderIds();
bool isUsbReaderId(uint16_t vendor, uint16_t product);
// Identifiers added by the host or the environment (not the built-in ones).
bool isAddedUsbReaderId(uint16_t vendor, uint16_t product);
// Entries of the host setting and of RIDGEKIT_USB_IDS that did not parse.
std::vector<std::string> usbReaderIdProblems();

}  // namespace ridgekit::platform
