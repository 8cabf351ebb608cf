#include "platform/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/folders.h"

namespace ridgekit::platform {
namespace {

std::mutex gFolderMutex;
std::optional<std::string> gFolderOverride;

// Polling period of a timed wait: short against the waits callers use (hundreds of ms).
constexpr auto kPollPeriod = std::chrono::milliseconds(2);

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

NamedMutex::NamedMutex(const std::string& name) {
  const std::string folder = namedMutexFolder();
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return;
  // The folder may sit in a shared temporary folder: use it only when it is a real
  // folder of ours that nobody else may write into.
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
      (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return;
  }
  const std::string path = folder + kPathSeparator + safeFileNamePart(name) + ".lock";
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

NamedMutex::~NamedMutex() {
  unlock();
  if (fd_ >= 0) ::close(fd_);
}

MutexWait NamedMutex::lock(uint32_t timeoutMs) {
  if (fd_ < 0) return MutexWait::Failed;
  if (held_) return MutexWait::Acquired;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
      held_ = true;
      return MutexWait::Acquired;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) return MutexWait::Failed;
    if (std::chrono::steady_clock::now() >= deadline) return MutexWait::TimedOut;
    std::this_thread::sleep_for(kPollPeriod);
  }
}

void NamedMutex::unlock() {
  if (!held_) return;
  ::flock(fd_, LOCK_UN);
  held_ = false;
}

}  // namespace ridgekit::platform
