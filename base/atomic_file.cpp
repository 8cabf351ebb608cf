#include "base/atomic_file.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <utility>

namespace ridgekit::base {
namespace {

// Attempts at finding a free temporary name before giving up; a clash needs
// another writer using the same target at the same moment.
constexpr int kNameAttempts = 16;

// A name part that differs between calls and between processes writing at
// the same moment: a process-wide counter mixed with the clock.
std::string uniqueSuffix() {
  static std::atomic<uint64_t> counter{0};
  const uint64_t count = counter.fetch_add(1, std::memory_order_relaxed);
  const auto ticks = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  uint64_t mixed = (ticks ^ (count * 0x9E3779B97F4A7C15ULL)) * 0xBF58476D1CE4E5B9ULL;
  mixed ^= mixed >> 31;
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(12, '0');
  for (char& c : out) {
    c = kDigits[mixed & 15U];
    mixed >>= 4;
  }
  return out;
}

}  // namespace

AtomicFile::AtomicFile(std::string target) : target_(std::move(target)) {}

AtomicFile::~AtomicFile() { discard(); }

bool AtomicFile::open() {
  if (stream_ != nullptr) return true;
  refusedReadOnly_ = false;
  const std::filesystem::path target(target_);
  // A file the user may not write is not replaced behind their back (the
  // rename would need only the folder's permission): like cp, refuse it.
  // Opening for update neither creates, truncates nor changes it.
  std::error_code ec;
  if (std::filesystem::is_regular_file(target, ec)) {
    std::FILE* probe = std::fopen(target_.c_str(), "r+b");
    if (probe == nullptr) {
      refusedReadOnly_ = true;
      return false;
    }
    std::fclose(probe);  // NOLINT(cert-err33-c): opened only to test the permission
  }
  // Same folder as the target, hidden, and of a short fixed length whatever
  // the target's name, so any name the file system takes can be written; the
  // prefix makes a leftover (after a crash) easy to recognise.
  const std::filesystem::path folder = target.parent_path();
  const std::string prefix = ".ridgekit-";
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string candidate = (folder / (prefix + uniqueSuffix() + ".tmp")).string();
    // "x": exclusive creation, so an existing file of that name is never reused.
    std::FILE* file = std::fopen(candidate.c_str(), "wbx");
    if (file != nullptr) {
      temporary_ = candidate;
      stream_ = file;
      return true;
    }
    if (!std::filesystem::exists(candidate, ec)) return false;  // the folder itself is not writable
  }
  return false;
}

bool AtomicFile::commit() {
  if (stream_ == nullptr) return false;
  const bool written = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
  const bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  std::error_code ec;
  if (written && closed) {
    // A replaced file keeps its permissions (a private file stays private,
    // a read-only one that the user may replace stays read-only).
    const std::filesystem::file_status old = std::filesystem::status(target_, ec);
    if (!ec && std::filesystem::is_regular_file(old)) {
      std::filesystem::permissions(temporary_, old.permissions(), ec);
    }
    ec.clear();
    std::filesystem::rename(temporary_, target_, ec);
    if (!ec) {
      temporary_.clear();
      return true;
    }
  }
  std::filesystem::remove(temporary_, ec);
  temporary_.clear();
  return false;
}

void AtomicFile::discard() {
  if (stream_ != nullptr) {
    std::fclose(stream_);  // NOLINT(cert-err33-c): the file is being thrown away
    stream_ = nullptr;
  }
  if (!temporary_.empty()) {
    std::error_code ec;
    std::filesystem::remove(temporary_, ec);
    temporary_.clear();
  }
}

}  // namespace ridgekit::base
