#include "platform/named_mutex.h"

#include <chrono>
#include <map>
#include <mutex>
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

// Holders of each name in this process. A system mutex belongs to a thread and
// lets that thread in again; a per-object lock must exclude every other holder,
// even one on the same thread, so the process keeps its own record.
struct Holders {
  uint32_t perThread = 0;  // nested per-thread holds (all on the mutex's owning thread)
  bool perObject = false;
};
std::mutex gHeldMutex;
std::map<std::string, Holders>& holders() {
  static std::map<std::string, Holders> table;
  return table;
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

// Waits for the system mutex, then takes the process's record of the name when
// admit allows; otherwise gives back the recursive entry and tries again.
template <typename Admit>
static MutexWait lockAdmitted(HANDLE handle, const std::string& name, uint32_t timeoutMs, Admit admit) {
  const bool forever = timeoutMs == 0xFFFFFFFFu;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(forever ? 0 : timeoutMs);
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    const auto left =
        now >= deadline ? 0 : std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    const MutexWait r = waitResult(::WaitForSingleObject(handle, forever ? INFINITE : static_cast<DWORD>(left)));
    if (r != MutexWait::Acquired && r != MutexWait::Abandoned) return r;
    {
      std::lock_guard lock(gHeldMutex);
      if (admit(holders()[name])) return r;
    }
    ::ReleaseMutex(handle);
    if (!forever && std::chrono::steady_clock::now() >= deadline) return MutexWait::TimedOut;
    std::this_thread::sleep_for(kPollPeriod);
  }
}

MutexWait NamedMutex::lockPerThread(uint32_t timeoutMs) {
  if (held_) return MutexWait::Acquired;
  const MutexWait r = lockAdmitted(shared_->handle, shared_->name, timeoutMs, [](Holders& h) {
    if (h.perObject) return false;
    ++h.perThread;
    return true;
  });
  if (r == MutexWait::Acquired || r == MutexWait::Abandoned) held_ = true;
  return r;
}

void NamedMutex::unlockPerThread() {
  if (!held_) return;
  held_ = false;
  {
    std::lock_guard lock(gHeldMutex);
    Holders& h = holders()[shared_->name];
    if (h.perThread > 0) --h.perThread;
  }
  ::ReleaseMutex(shared_->handle);
}

MutexWait NamedMutex::lock(uint32_t timeoutMs) {
  if (fd_ < 0 || !shared_) return MutexWait::Failed;
  if (fd_ == 1) return lockPerThread(timeoutMs);
  if (held_) return MutexWait::Acquired;
  const MutexWait r = lockAdmitted(shared_->handle, shared_->name, timeoutMs, [](Holders& h) {
    if (h.perObject || h.perThread > 0) return false;
    h.perObject = true;
    return true;
  });
  if (r == MutexWait::Acquired || r == MutexWait::Abandoned) held_ = true;
  return r;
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
    holders()[shared_->name].perObject = false;
  }
  // Fails with "not owner" when another thread locked it: a system mutex is released by its owning thread only.
  ::ReleaseMutex(shared_->handle);
}

}  // namespace ridgekit::platform
