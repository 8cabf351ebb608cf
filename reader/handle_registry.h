// The process-wide list of live reader handles, in creation order. Like the
// enumeration list it takes no lock: the host serialises creation and destruction.
#pragma once

#include <cstddef>

#include "ridgekit/reader.h"

namespace ridgekit::reader {

class HandleRegistry {
 public:
  static HandleRegistry& instance();

  // False when all ReaderHandleCapacity entries are taken.
  bool add(ReaderHandle* handle);
  // Removes the handle; the entries behind it move up by one. False when it is not listed.
  bool remove(ReaderHandle* handle);
  bool contains(const ReaderHandle* handle) const;
  std::size_t count() const { return count_; }
  ReaderHandle* at(std::size_t i) const { return i < count_ ? entries_[i] : nullptr; }

 private:
  ReaderHandle* entries_[ReaderHandleCapacity] = {};
  std::size_t count_ = 0;
};

}  // namespace ridgekit::reader
