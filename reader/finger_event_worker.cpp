#include "reader/finger_event_worker.h"

#include <mutex>

#include "platform/clock.h"
#include "platform/event.h"
#include "reader/status_codes.h"

namespace ridgekit::reader {

// Everything the thread touches. The thread keeps its own reference, so a thread
// that had to be given up still finds it alive; a given-up core is never reused.
struct FingerEventWorker::Core {
  std::atomic<bool> running{false};
  std::atomic<bool> pauseRequested{false};
  std::atomic<int32_t> claimCount{0};
  std::atomic<bool> threadAlive{false};
  platform::AutoResetEvent pausedEvent;
  platform::AutoResetEvent resumeEvent;

  std::mutex targetMutex;  // callback, userData, window: written by host threads, read by the worker
  ReaderCallback callback = nullptr;
  void* userData = nullptr;
  platform::WindowHandle window = nullptr;

  std::mutex sourceMutex;  // held while the worker uses its device; cleared to cut the way back
  FingerStateSource* source = nullptr;
  std::shared_ptr<ReaderInfo> info;
};

namespace {

// Waits and naps are cut into slices this long, so a stop or a pause is seen quickly.
constexpr uint32_t kSliceMs = 10;
// Bounded waits for an event: the waiter looks at the stop flag this often.
constexpr uint32_t kEventSliceMs = 50;

// The core of the worker whose thread this is (none on host threads).
thread_local const void* tWorkerCore = nullptr;

// Waits until the host that paused the worker resumes it; false when the worker is stopped meanwhile.
template <typename CoreT>
bool waitForResume(CoreT& core) {
  while (!core.resumeEvent.wait(kEventSliceMs)) {
    if (!core.running.load()) return false;
  }
  return true;
}

template <typename CoreT>
void resumeSource(CoreT& core) {
  std::lock_guard lock(core.sourceMutex);
  if (core.source != nullptr) core.source->ResumeAfterPause();
}

}  // namespace

FingerEventWorker::FingerEventWorker(FingerStateSource* source)
    : source_(source), info_(std::make_shared<ReaderInfo>()), core_(std::make_shared<Core>()) {
  core_->source = source_;
  core_->info = info_;
}

FingerEventWorker::~FingerEventWorker() { StopWorker(); }

bool FingerEventWorker::running() const { return core_->running.load(); }
int32_t FingerEventWorker::claimCount() const { return core_->claimCount.load(); }

void FingerEventWorker::Run(const std::shared_ptr<Core>& core) {
  tWorkerCore = core.get();
  Core& c = *core;
  bool changed = false;
  int32_t fingerState = 0;
  while (c.running.load()) {
    // Wait out the hold-off, pausing whenever a host asks; a pause ends the hold-off at once.
    const uint32_t t0 = platform::tickCount();
    const uint32_t holdOff = changed && fingerState != 0 ? kArrivalHoldOffMs : 0;
    bool stop = false;
    for (;;) {
      if (!c.running.load()) {
        stop = true;
        break;
      }
      if (c.pauseRequested.load()) {
        c.pausedEvent.set();
        if (!waitForResume(c)) {
          stop = true;
          break;
        }
        resumeSource(c);
        break;
      }
      if (static_cast<uint32_t>(platform::tickCount() - t0) >= holdOff) break;
      platform::sleepMs(kSliceMs);
    }
    if (stop) break;

    {
      std::lock_guard lock(c.sourceMutex);
      if (c.source == nullptr) break;
      changed = c.source->PollFingerChange(&fingerState, c.running);
    }

    if (changed) {
      platform::WindowHandle window = nullptr;
      ReaderCallback callback = nullptr;
      void* userData = nullptr;
      {
        std::lock_guard lock(c.targetMutex);
        window = c.window;
        callback = c.callback;
        userData = c.userData;
      }
      if (window != nullptr) {
        platform::postWindowMessage(window, kFingerEventMessage, static_cast<uintptr_t>(fingerState),
                                    reinterpret_cast<uintptr_t>(c.info.get()));
      } else if (callback != nullptr) {
        // The worker does not touch the reader while the callback runs: say so, so that
        // a host thread may claim the device meanwhile without waiting for the callback.
        c.pausedEvent.set();
        callback(userData, fingerState != 0 ? c.info.get() : nullptr);
        // Take the signal back. When a host thread took it instead, that host drives the
        // reader until it resumes the worker: wait for that before polling again.
        if (!c.pausedEvent.wait(0)) {
          if (!waitForResume(c)) break;
          resumeSource(c);
        } else {
          c.resumeEvent.reset();
        }
        changed = false;
      }
    }
    if (!changed) {
      for (uint32_t slept = 0; slept < kPollPeriodMs && c.running.load() && !c.pauseRequested.load();
           slept += kSliceMs) {
        platform::sleepMs(kSliceMs);
      }
    }
  }
  c.threadAlive.store(false);
  tWorkerCore = nullptr;
}

int32_t FingerEventWorker::Start(platform::WindowHandle window) {
  Core& c = *core_;
  {
    std::lock_guard lock(c.targetMutex);
    c.window = window;
  }
  if (!thread_.started()) {
    const bool wasRunning = c.running.load();
    c.pauseRequested.store(false);
    c.pausedEvent.reset();
    c.resumeEvent.reset();
    c.threadAlive.store(true);
    c.running.store(true);  // before the thread begins to run
    std::shared_ptr<Core> core = core_;
    if (!thread_.start([core] { Run(core); })) {
      c.running.store(wasRunning);
      c.threadAlive.store(false);
      c.claimCount.store(0);
      return ReaderStatusFailed;
    }
  }
  c.claimCount.store(0);
  return ReaderStatusOk;
}

int32_t FingerEventWorker::StopWorker() {
  int32_t result = ReaderStatusOk;
  if (thread_.started()) {
    Core& c = *core_;
    c.running.store(false);
    bool giveUp = false;
    if (tWorkerCore == &c) {
      // Called from the host callback on the worker's own thread, which cannot wait for
      // itself: it ends on its own as soon as the callback returns.
      giveUp = true;
    } else {
      platform::sleepMs(kStopGraceMs);
      if (!thread_.waitFor(stopLimitMs_)) {
        giveUp = true;
        result = ReaderStatusFailed;
      }
    }
    if (giveUp) {
      // Cut the thread's way back to the device (waiting for a poll in progress, whose
      // transport calls are bounded), let it go, and serve later starts with a fresh core.
      {
        std::lock_guard lock(c.sourceMutex);
        c.source = nullptr;
      }
      thread_.abandon();
      auto fresh = std::make_shared<Core>();
      fresh->source = source_;
      fresh->info = info_;
      {
        std::lock_guard lock(c.targetMutex);
        fresh->callback = c.callback;
        fresh->userData = c.userData;
      }
      core_ = std::move(fresh);
    }
    std::lock_guard lock(core_->targetMutex);
    core_->window = nullptr;
  }
  core_->claimCount.store(0);
  return result;
}

void FingerEventWorker::SetCallback(ReaderCallback callback, void* userData) {
  std::lock_guard lock(core_->targetMutex);
  core_->callback = callback;
  core_->userData = userData;
}

int32_t FingerEventWorker::PauseWorker() {
  Core& c = *core_;
  if (!c.running.load()) return ReaderStatusOk;
  if (c.claimCount.load() > 0 || tWorkerCore == &c) {
    // A nested claim, or a claim from the host callback on the worker's own thread,
    // which is not polling while the callback runs.
    c.claimCount.fetch_add(1);
    return ReaderStatusOk;
  }
  if (!thread_.started()) return ReaderStatusFailed;
  c.pauseRequested.store(true);
  while (!c.pausedEvent.wait(kEventSliceMs)) {
    if (!c.threadAlive.load()) {
      c.pauseRequested.store(false);
      return ReaderStatusFailed;
    }
  }
  c.claimCount.fetch_add(1);
  return ReaderStatusOk;
}

void FingerEventWorker::ResumeWorker() {
  Core& c = *core_;
  if (!c.running.load()) return;
  const int32_t count = c.claimCount.load();
  if (count > 1 || (count == 1 && tWorkerCore == &c)) {
    c.claimCount.fetch_sub(1);
    return;
  }
  // Only the release that matches a pause wakes the worker: an unbalanced release
  // must not leave a stray signal that would let the next pause through unpaused.
  if (count == 1 && thread_.started()) {
    c.pauseRequested.store(false);
    c.resumeEvent.set();
    c.claimCount.fetch_sub(1);
  }
}

}  // namespace ridgekit::reader
