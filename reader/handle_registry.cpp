/*
 * Keeps live handle pointers packed at the front of a fixed array, with count_ marking the used
 * part. add appends at the end, remove closes the gap so creation order survives, and contains
 * scans the used part in order.
 */
#include "reader/handle_registry.h"

namespace ridgekit::reader {

HandleRegistry& HandleRegistry::instance() {
  static HandleRegistry registry;
  return registry;
}

bool HandleRegistry::add(ReaderHandle* handle) {
  if (count_ >= ReaderHandleCapacity) return false;
  entries_[count_++] = handle;
  return true;
}

bool HandleRegistry::remove(ReaderHandle* handle) {
  for (std::size_t i = 0; i < count_; ++i) {
    if (entries_[i] != handle) continue;
    for (std::size_t j = i + 1; j < count_; ++j) entries_[j - 1] = entries_[j];
    // Clears the freed last slot; only the first count_ entries count.
    entries_[--count_] = nullptr;
    return true;
  }
  return false;
}

bool HandleRegistry::contains(const ReaderHandle* handle) const {
  for (std::size_t i = 0; i < count_; ++i) {
    if (entries_[i] == handle) return true;
  }
  return false;
}

}  // namespace ridgekit::reader
