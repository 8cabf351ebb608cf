#include "platform/thread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/event.h"

namespace ridgekit::platform {

struct Thread::State {
  std::thread thread;
  std::mutex mutex;
  std::condition_variable cv;
  bool finished = false;
};

Thread::~Thread() {
  if (state_) waitFor(kWaitForever);
}

bool Thread::start(std::function<void()> body) {
  if (state_) return false;
  auto state = std::make_shared<State>();
  try {
    state->thread = std::thread([state, body = std::move(body)] {
      body();
      std::lock_guard lock(state->mutex);
      state->finished = true;
      state->cv.notify_all();
    });
  } catch (const std::system_error&) {
    return false;
  }
  state_ = std::move(state);
  return true;
}

bool Thread::waitFor(uint32_t timeoutMs) {
  if (!state_) return true;
  {
    std::unique_lock lock(state_->mutex);
    const auto done = [this] { return state_->finished; };
    if (timeoutMs == kWaitForever) {
      state_->cv.wait(lock, done);
    } else if (!state_->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), done)) {
      return false;
    }
  }
  state_->thread.join();
  state_.reset();
  return true;
}

void Thread::abandon() {
  if (!state_) return;
  state_->thread.detach();
  state_.reset();
}

}  // namespace ridgekit::platform
