#include "platform/named_mutex.h"

#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/folders.h"
#include "platform/win32/windows_api.h"

namespace ridgekit::platform {

// The system mutex of one name, shared by every object of that name in this process.
struct NamedMutex::Shared {
  HANDLE handle = nullptr;
  std::string name;
  Shared() = default;
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;
  ~Shared() {
    if (handle != nullptr) ::CloseHandle(handle);
  }
};

namespace {

std::mutex gFolderMutex;
std::optional<std::string> gFolderOverride;

// Polling period while another object of this process holds a per-object lock.
constexpr auto kPollPeriod = std::chrono::milliseconds(2);

// Names held through per-object locks in this process. A system mutex belongs
// to a thread and lets that thread in again; per-object locks must exclude each
// other even within one thread, so the process keeps its own record.
std::mutex gHeldMutex;
std::set<std::string>& heldNames() {
  static std::set<std::string> names;
  return names;
}

std::string systemName(const std::string& name) { return "Local\\ridgekit-" + safeFileNamePart(name); }

MutexWait waitResult(DWORD r) {
  if (r == WAIT_OBJECT_0) return MutexWait::Acquired;
  if (r == WAIT_ABANDONED) return MutexWait::Abandoned;
  if (r == WAIT_TIMEOUT) return MutexWait::TimedOut;
  return MutexWait::Failed;
}

}  // namespace

// Windows mutexes live in the session's namespace, not in a folder; the folder is kept for callers that show it.
std::string namedMutexFolder() {
  std::lock_guard lock(gFolderMutex);
  if (gFolderOverride) return *gFolderOverride;
  return "Local";
}

void setNamedMutexFolder(std::optional<std::string> folder) {
  std::lock_guard lock(gFolderMutex);
  gFolderOverride = std::move(folder);
}

NamedMutex::NamedMutex(const std::string& name, MutexOwnership ownership) {
  auto shared = std::make_shared<Shared>();
  shared->name = systemName(name);
  shared->handle = ::CreateMutexA(nullptr, FALSE, shared->name.c_str());
  if (shared->handle == nullptr) return;
  shared_ = std::move(shared);
  // fd_ marks validity and the ownership kind: 1 per thread, 0 per object.
  fd_ = ownership == MutexOwnership::PerThread ? 1 : 0;
}

NamedMutex::~NamedMutex() { unlock(); }

MutexWait NamedMutex::lockPerThread(uint32_t timeoutMs) {
  if (held_) return MutexWait::Acquired;
  const MutexWait r = waitResult(::WaitForSingleObject(shared_->handle, timeoutMs));
  if (r == MutexWait::Acquired || r == MutexWait::Abandoned) held_ = true;
  return r;
}

void NamedMutex::unlockPerThread() {
  if (!held_) return;
  held_ = false;
  ::ReleaseMutex(shared_->handle);
}

MutexWait NamedMutex::lock(uint32_t timeoutMs) {
  if (fd_ < 0 || !shared_) return MutexWait::Failed;
  if (fd_ == 1) return lockPerThread(timeoutMs);
  if (held_) return MutexWait::Acquired;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    const auto left = now >= deadline ? 0 : std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    const DWORD wait = timeoutMs == 0xFFFFFFFFu ? INFINITE : static_cast<DWORD>(left);
    const MutexWait r = waitResult(::WaitForSingleObject(shared_->handle, wait));
    if (r != MutexWait::Acquired && r != MutexWait::Abandoned) return r;
    {
      std::lock_guard lock(gHeldMutex);
      if (heldNames().insert(shared_->name).second) {
        held_ = true;
        return r;
      }
    }
    // Another object of this thread holds it: give back the recursive entry and wait.
    ::ReleaseMutex(shared_->handle);
    if (std::chrono::steady_clock::now() >= deadline && timeoutMs != 0xFFFFFFFFu) return MutexWait::TimedOut;
    std::this_thread::sleep_for(kPollPeriod);
  }
}

void NamedMutex::unlock() {
  if (!held_ || !shared_) return;
  if (fd_ == 1) {
    unlockPerThread();
    return;
  }
  held_ = false;
  {
    std::lock_guard lock(gHeldMutex);
    heldNames().erase(shared_->name);
  }
  // Fails with "not owner" when another thread locked it: a system mutex is released by its owning thread only.
  ::ReleaseMutex(shared_->handle);
}

}  // namespace ridgekit::platform
