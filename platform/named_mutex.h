// A mutex with a name that all threads and processes of the machine share.
//
// Built on an exclusive lock of a lock file: the lock belongs to one open file,
// so two objects of the same name exclude each other in one process as well as
// across processes, and the lock goes away with a process that dies holding it.
// The holder also marks the file while it holds the lock; a marked file found by
// the next holder tells it that the previous one died holding the mutex (the
// wait then reports Abandoned). A process that forks while holding a lock shares
// it with the child until one of them unlocks.
//
// Two kinds of ownership inside one process:
// - per object (the default): every object is a user of its own, so two objects
//   of one name exclude each other even on the same thread;
// - per thread: the objects of one name in a process share the lock, and the
//   thread that holds it acquires it again at once through any of them (each
//   holding object counts once, and the lock goes when the last one unlocks);
//   other threads and processes wait. This is what a reader's claim needs: the
//   thread that holds a reader may open it again (to list it, say) without
//   waiting for itself.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ridgekit::platform {

enum class MutexWait {
  Acquired,
  Abandoned,  // acquired (and now held), but its previous holder ended without releasing it
  TimedOut,
  Failed,
};

enum class MutexOwnership { PerObject, PerThread };

class NamedMutex {
 public:
  // Opens (creating when missing) the mutex of that name; check valid().
  explicit NamedMutex(const std::string& name, MutexOwnership ownership = MutexOwnership::PerObject);
  ~NamedMutex();  // releases the lock if held
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  bool valid() const { return fd_ >= 0; }
  // Waits at most timeoutMs of the steady system clock for the lock.
  MutexWait lock(uint32_t timeoutMs);
  // Releases the lock if this object holds it; does nothing otherwise.
  void unlock();
  bool held() const { return held_; }

  struct Shared;  // inside the platform: the lock of one name shared by the per-thread objects of a process

 private:
  MutexWait lockPerThread(uint32_t timeoutMs);
  void unlockPerThread();

  int fd_ = -1;
  bool held_ = false;
  std::shared_ptr<Shared> shared_;  // per-thread ownership only
};

// The folder holding the lock files: $XDG_RUNTIME_DIR/ridgekit-locks, else
// /tmp/ridgekit-locks-<uid>. Tests and hosts may point it elsewhere.
std::string namedMutexFolder();
void setNamedMutexFolder(std::optional<std::string> folder);

}  // namespace ridgekit::platform
