// Writing a file so that readers never see it half written.
//
// The data goes to a temporary file in the target's own folder (so that the
// final rename stays within one file system) and replaces the target only
// when commit() succeeds. A file that is never committed is removed, and the
// old target, if any, stays as it was. Used for image files, and meant for
// every other file the library writes (model files, settings).
#pragma once

#include <cstdio>
#include <string>

namespace ridgekit::base {

class AtomicFile {
 public:
  explicit AtomicFile(std::string target);
  ~AtomicFile();  // discards the temporary file unless it was committed
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary file (".ridgekit-<12 hex digits>.tmp", so a target
  // name of any legal length works) for binary writing; false when it cannot
  // be made, or when the target exists and the user may not write it
  // (refusedReadOnly() then tells).
  bool open();
  bool refusedReadOnly() const { return refusedReadOnly_; }
  // The stream to write to; null before open() and after commit() or discard().
  std::FILE* stream() const { return stream_; }
  // Flushes and closes the temporary file, gives it the permissions of the
  // target it replaces (if any), then renames it over the target.
  // False when any write, the close or the rename failed; the temporary file
  // is then removed and the target left untouched.
  bool commit();
  // Closes and removes the temporary file; the target is left untouched.
  void discard();

  const std::string& target() const { return target_; }
  const std::string& temporaryPath() const { return temporary_; }

 private:
  std::string target_;
  std::string temporary_;
  std::FILE* stream_ = nullptr;
  bool refusedReadOnly_ = false;
};

}  // namespace ridgekit::base
