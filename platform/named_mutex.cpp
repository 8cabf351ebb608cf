#include "platform/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/folders.h"

namespace ridgekit::platform {
namespace {

std::mutex gFolderMutex;
std::optional<std::string> gFolderOverride;

// Polling period of a timed wait: short against the waits callers use (hundreds of ms).
constexpr auto kPollPeriod = std::chrono::milliseconds(2);

// The first byte of the lock file: kHeldMark while a holder has the lock, kFreeMark otherwise.
constexpr char kHeldMark = 1;
constexpr char kFreeMark = 0;

void writeMark(int fd, char mark) {
  // A mark that cannot be written only costs the detection of an abandoned lock.
  while (::pwrite(fd, &mark, 1, 0) < 0 && errno == EINTR) {
  }
}

bool markedHeld(int fd) {
  char mark = kFreeMark;
  ssize_t n = 0;
  while ((n = ::pread(fd, &mark, 1, 0)) < 0 && errno == EINTR) {
  }
  return n == 1 && mark == kHeldMark;
}

}  // namespace

std::string namedMutexFolder() {
  std::lock_guard lock(gFolderMutex);
  if (gFolderOverride) return *gFolderOverride;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/ridgekit-locks";
  return "/tmp/ridgekit-locks-" + std::to_string(getuid());
}

void setNamedMutexFolder(std::optional<std::string> folder) {
  std::lock_guard lock(gFolderMutex);
  gFolderOverride = std::move(folder);
}

namespace {

// The lock file of a name: empty when the folder is not one of ours.
std::string lockFilePath(const std::string& name) {
  const std::string folder = namedMutexFolder();
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return "";
  // The folder may sit in a shared temporary folder: use it only when it is a real
  // folder of ours that nobody else may write into.
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
      (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return "";
  }
  return folder + kPathSeparator + safeFileNamePart(name) + ".lock";
}

int openLockFile(const std::string& path) {
  if (path.empty()) return -1;
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

}  // namespace

struct NamedMutex::Shared {
  int fd = -1;
  pid_t pid = 0;          // the process that opened fd (a forked child opens its own)
  std::thread::id owner;  // the holding thread while depth > 0
  uint32_t depth = 0;     // holding objects of the owner thread
  Shared() = default;
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;
  ~Shared() {
    if (fd >= 0) ::close(fd);
  }
};

namespace {

// Guards every Shared record and the table of them.
std::mutex gSharedMutex;
std::map<std::string, std::weak_ptr<NamedMutex::Shared>>& sharedTable() {
  static std::map<std::string, std::weak_ptr<NamedMutex::Shared>> table;
  return table;
}

}  // namespace

NamedMutex::NamedMutex(const std::string& name, MutexOwnership ownership) {
  const std::string path = lockFilePath(name);
  if (ownership == MutexOwnership::PerObject) {
    fd_ = openLockFile(path);
    return;
  }
  if (path.empty()) return;
  std::lock_guard lock(gSharedMutex);
  auto& table = sharedTable();
  std::shared_ptr<Shared> shared = table[path].lock();
  if (!shared || shared->pid != ::getpid()) {
    shared = std::make_shared<Shared>();
    shared->fd = openLockFile(path);
    shared->pid = ::getpid();
    if (shared->fd < 0) return;
    table[path] = shared;
  }
  shared_ = std::move(shared);
  fd_ = shared_->fd;
}

NamedMutex::~NamedMutex() {
  unlock();
  if (shared_) {
    std::lock_guard lock(gSharedMutex);
    shared_.reset();  // the last object of the name closes its file
  } else if (fd_ >= 0) {
    ::close(fd_);
  }
}

MutexWait NamedMutex::lockPerThread(uint32_t timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  const std::thread::id self = std::this_thread::get_id();
  for (;;) {
    {
      std::lock_guard lock(gSharedMutex);
      if (held_) return MutexWait::Acquired;
      Shared& s = *shared_;
      if (s.depth > 0 && s.owner == self) {
        ++s.depth;
        held_ = true;
        return MutexWait::Acquired;
      }
      // Only while no thread of this process holds it: the file lock belongs to the shared file.
      if (s.depth == 0) {
        if (::flock(s.fd, LOCK_EX | LOCK_NB) == 0) {
          s.owner = self;
          s.depth = 1;
          held_ = true;
          const bool abandoned = markedHeld(s.fd);
          if (!abandoned) writeMark(s.fd, kHeldMark);
          return abandoned ? MutexWait::Abandoned : MutexWait::Acquired;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) return MutexWait::Failed;
      }
    }
    if (std::chrono::steady_clock::now() >= deadline) return MutexWait::TimedOut;
    std::this_thread::sleep_for(kPollPeriod);
  }
}

void NamedMutex::unlockPerThread() {
  std::lock_guard lock(gSharedMutex);
  if (!held_) return;
  held_ = false;
  Shared& s = *shared_;
  if (s.depth > 0 && --s.depth == 0) {
    writeMark(s.fd, kFreeMark);
    ::flock(s.fd, LOCK_UN);
    s.owner = std::thread::id();
  }
}

MutexWait NamedMutex::lock(uint32_t timeoutMs) {
  if (fd_ < 0) return MutexWait::Failed;
  if (shared_) return lockPerThread(timeoutMs);
  if (held_) return MutexWait::Acquired;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
      held_ = true;
      // Still marked: the last holder ended (the lock went with its process) without unlocking.
      const bool abandoned = markedHeld(fd_);
      if (!abandoned) writeMark(fd_, kHeldMark);
      return abandoned ? MutexWait::Abandoned : MutexWait::Acquired;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) return MutexWait::Failed;
    if (std::chrono::steady_clock::now() >= deadline) return MutexWait::TimedOut;
    std::this_thread::sleep_for(kPollPeriod);
  }
}

void NamedMutex::unlock() {
  if (shared_) {
    unlockPerThread();
    return;
  }
  if (!held_) return;
  writeMark(fd_, kFreeMark);
  ::flock(fd_, LOCK_UN);
  held_ = false;
}

}  // namespace ridgekit::platform
