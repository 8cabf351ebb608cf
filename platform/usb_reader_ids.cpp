/*
 * Decides which vendor:product pairs count as readers by merging three sources: the built-in
 * family list, a host list kept under a mutex, and a list parsed from the environment on every
 * query. parseUsbIds turns text into deduplicated pairs, plus one error line for each entry it
 * skips. setHostUsbReaderIds replaces the whole host list, so a later call drops the host entries
 * of an earlier one. Queries rebuild the merged list each time, so a change to the environment
 * variable counts at the next call.
 */
#include "platform/usb_reader_ids.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace ridgekit::platform {
namespace {

struct HostIds {
  std::mutex mutex;
  UsbIdList list;
};

// A function-local static is built on first use, and C++ makes that construction thread-safe.
HostIds& hostIds() {
  static HostIds h;
  return h;
}

bool isSeparator(char c) { return c == ',' || c == ';' || c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// One 16-bit hexadecimal half: 1..4 digits after an optional 0x.
bool parseHalf(std::string_view text, uint16_t* out) {
  // The prefix is stripped only when a digit follows it, so "0x" alone is kept and then refused at
  // the 'x'.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
  // At most four digits keeps the value within 16 bits, so the final cast never truncates: "d1f7"
  // gives 0xD1F7 and "12345" is refused.
  if (text.empty() || text.size() > 4) return false;
  uint32_t value = 0;
  for (char c : text) {
    uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      return false;
    }
    value = value * 16 + digit;
  }
  *out = static_cast<uint16_t>(value);
  return true;
}

// Keeps first-seen order, so built-in ids stay ahead of host ids and host ids ahead of environment
// ids.
void addUnique(std::vector<UsbId>& ids, UsbId id) {
  if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

UsbIdList environmentIds() {
  const char* text = std::getenv(kUsbIdsVariable);
  return text != nullptr ? parseUsbIds(text, kUsbIdsVariable) : UsbIdList{};
}

}  // namespace

UsbIdList parseUsbIds(std::string_view text, std::string_view source) {
  UsbIdList out;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && isSeparator(text[at])) ++at;
    std::size_t end = at;
    while (end < text.size() && !isSeparator(text[end])) ++end;
    // end equals at only when trailing separators ran to the end of the text; " d1f7:2220,,0x1:2 "
    // yields exactly two entries.
    if (end == at) break;
    const std::string_view entry = text.substr(at, end - at);
    at = end;
    // Only the first colon splits the entry, so "1:2:3" fails because the product half "2:3" is
    // not hexadecimal.
    const std::size_t colon = entry.find(':');
    UsbId id;
    if (colon == std::string_view::npos || !parseHalf(entry.substr(0, colon), &id.vendor) ||
        !parseHalf(entry.substr(colon + 1), &id.product)) {
      out.errors.push_back(std::string(source) + ": '" + std::string(entry) +
                           "' is not a USB id pair vvvv:pppp (hexadecimal vendor and product); skipped");
      continue;
    }
    addUnique(out.ids, id);
  }
  return out;
}

std::vector<std::string> setHostUsbReaderIds(std::string_view text) {
  UsbIdList list = parseUsbIds(text, "the host's reader ids");
  // The errors are copied before the list is moved into the shared slot, which leaves the local
  // list unusable.
  std::vector<std::string> errors = list.errors;
  HostIds& h = hostIds();
  // Parsing happens before the lock, so the lock guards only the swap.
  std::lock_guard lock(h.mutex);
  h.list = std::move(list);
  return errors;
}

std::vector<UsbId> usbReaderIds() {
  std::vector<UsbId> ids(std::begin(kUsbFamilyIds), std::end(kUsbFamilyIds));
  {
    HostIds& h = hostIds();
    std::lock_guard lock(h.mutex);
    for (UsbId id : h.list.ids) addUnique(ids, id);
  }
  // The environment is read outside the lock and parsed afresh on each call.
  for (UsbId id : environmentIds().ids) addUnique(ids, id);
  return ids;
}

bool isUsbReaderId(uint16_t vendor, uint16_t product) {
  const auto ids = usbReaderIds();
  return std::find(ids.begin(), ids.end(), UsbId{vendor, product}) != ids.end();
}

bool isAddedUsbReaderId(uint16_t vendor, uint16_t product) {
  const UsbId id{vendor, product};
  // A built-in pair reports false even when the host or the environment lists it too.
  if (std::find(std::begin(kUsbFamilyIds), std::end(kUsbFamilyIds), id) != std::end(kUsbFamilyIds)) return false;
  return isUsbReaderId(vendor, product);
}

std::vector<std::string> usbReaderIdProblems() {
  std::vector<std::string> problems;
  {
    HostIds& h = hostIds();
    std::lock_guard lock(h.mutex);
    problems = h.list.errors;
  }
  for (std::string& e : environmentIds().errors) problems.push_back(std::move(e));
  return problems;
}

}  // namespace ridgekit::platform
