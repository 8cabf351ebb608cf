#include "platform/thread.h"

#include <process.h>

#include "platform/event.h"
#include "platform/win32/windows_api.h"

namespace ridgekit::platform {

// The body and the thread's handle. The running thread holds a reference of its
// own, so an abandoned thread keeps what it uses until it ends.
struct Thread::State {
  std::function<void()> body;
  HANDLE handle = nullptr;
};

namespace {

// Started through the C runtime, so its per-thread state is set up and freed with the thread.
// The argument is a heap-held call that the thread takes over.
unsigned __stdcall threadEntry(void* argument) {
  const std::unique_ptr<std::function<void()>> run(static_cast<std::function<void()>*>(argument));
  (*run)();
  return 0;
}

}  // namespace

Thread::~Thread() {
  if (state_) waitFor(kWaitForever);
}

bool Thread::start(std::function<void()> body) {
  if (state_) return false;
  auto state = std::make_shared<State>();
  state->body = std::move(body);
  // The thread starts suspended so that the handle is stored before anyone can wait on it.
  auto run = std::make_unique<std::function<void()>>([state] { state->body(); });
  const uintptr_t handle = ::_beginthreadex(nullptr, 0, threadEntry, run.get(), CREATE_SUSPENDED, nullptr);
  if (handle == 0) return false;
  run.release();  // the thread owns it now
  state->handle = reinterpret_cast<HANDLE>(handle);
  state_ = std::move(state);
  ::ResumeThread(state_->handle);
  return true;
}

bool Thread::waitFor(uint32_t timeoutMs) {
  if (!state_) return true;
  const DWORD limit = timeoutMs == kWaitForever ? INFINITE : static_cast<DWORD>(timeoutMs);
  if (::WaitForSingleObject(state_->handle, limit) != WAIT_OBJECT_0) return false;
  ::CloseHandle(state_->handle);
  state_.reset();
  return true;
}

void Thread::abandon() {
  if (!state_) return;
  // Only our handle goes; the thread runs on with its own reference to the state.
  ::CloseHandle(state_->handle);
  state_.reset();
}

}  // namespace ridgekit::platform
