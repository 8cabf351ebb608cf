/*
 * Writes a file through an exclusively created temporary beside the target: open picks the first
 * free name, write appends, commit renames it over the target, and abandon, which open and the
 * destructor also run, closes and deletes it.
 */
#include "model/atomic_write.h"

namespace ridgekit::model {

bool AtomicWrite::open(const std::string& target) {
  abandon();
  // "x": create exclusively, so two writers never share a temporary file.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = target + ".tmp" + std::to_string(attempt);
    std::FILE* f = std::fopen(temp.c_str(), "wbx");
    if (f != nullptr) {
      file_ = f;
      target_ = target;
      temp_ = std::move(temp);
      return true;
    }
  }
  return false;
}

bool AtomicWrite::write(const void* data, std::size_t size) {
  return file_ != nullptr && std::fwrite(data, 1, size, file_) == size;
}

bool AtomicWrite::commit() {
  if (file_ == nullptr) return false;
  const bool flushed = std::fflush(file_) == 0 && std::ferror(file_) == 0;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  // The rename is tried only after both flush and close succeeded.
  if (!flushed || !closed || std::rename(temp_.c_str(), target_.c_str()) != 0) {
    (void)std::remove(temp_.c_str());
    temp_.clear();
    return false;
  }
  temp_.clear();
  return true;
}

void AtomicWrite::abandon() {
  if (file_ != nullptr) {
    (void)std::fclose(file_);
    file_ = nullptr;
  }
  if (!temp_.empty()) {
    (void)std::remove(temp_.c_str());
    temp_.clear();
  }
}

}  // namespace ridgekit::model
