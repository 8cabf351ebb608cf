// A mutex with a name that all threads and processes of the machine share.
//
// Built on an exclusive lock of a lock file: the lock belongs to one open file,
// so two objects of the same name exclude each other in one process as well as
// across processes, and the lock goes away with a process that dies holding it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ridgekit::platform {

enum class MutexWait { Acquired, TimedOut, Failed };

class NamedMutex {
 public:
  // Opens (creating when missing) the mutex of that name; check valid().
  explicit NamedMutex(const std::string& name);
  ~NamedMutex();  // releases the lock if held
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  bool valid() const { return fd_ >= 0; }
  // Waits at most timeoutMs of the steady system clock for the lock.
  MutexWait lock(uint32_t timeoutMs);
  void unlock();
  bool held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

// The folder holding the lock files: $XDG_RUNTIME_DIR/ridgekit-locks, else
// /tmp/ridgekit-locks-<uid>. Tests and hosts may point it elsewhere.
std::string namedMutexFolder();
void setNamedMutexFolder(std::optional<std::string> folder);

}  // namespace ridgekit::platform
