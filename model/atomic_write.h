// Writes a file through a temporary file in the same folder, renamed over
// the target only when everything was written, so a failed write leaves the
// old file intact and never a half-written one.
#pragma once

#include <cstdio>
#include <string>

namespace ridgekit::model {

class AtomicWrite {
 public:
  AtomicWrite() = default;
  AtomicWrite(const AtomicWrite&) = delete;
  AtomicWrite& operator=(const AtomicWrite&) = delete;
  ~AtomicWrite() { abandon(); }

  // Creates a new temporary file beside `target`; false when none can be made.
  bool open(const std::string& target);
  bool isOpen() const { return file_ != nullptr; }
  // Appends bytes; false on a short write.
  bool write(const void* data, std::size_t size);
  // Flushes, closes and renames over the target; false (temporary removed) on failure.
  bool commit();
  // Closes and removes the temporary file, leaving the target untouched.
  void abandon();

 private:
  std::FILE* file_ = nullptr;
  std::string target_;
  std::string temp_;
};

}  // namespace ridgekit::model
