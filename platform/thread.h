// A joinable thread with a timed wait for its end.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace ridgekit::platform {

class Thread {
 public:
  Thread() = default;
  ~Thread();  // waits for a running thread to end
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts body on a new thread; false when a thread is already held or the start failed.
  bool start(std::function<void()> body);
  bool started() const { return state_ != nullptr; }
  // True when the thread has ended within timeoutMs (steady system clock); the
  // thread is then joined and the object is empty again.
  bool waitFor(uint32_t timeoutMs);
  // Gives up a thread that does not end. No platform offers a safe forced stop
  // of a thread running our code, so it is detached and left to finish on its own;
  // whatever it uses must stay alive (share it through the body's captures).
  void abandon();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace ridgekit::platform
