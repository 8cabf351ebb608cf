#include "reader/finger_event_worker.h"

#include "base/log.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "reader/status_codes.h"

namespace ridgekit::reader {

// Everything the thread touches. The thread keeps its own reference, so a thread
// that had to be given up still finds it alive; a given-up core is never started again.
struct FingerEventWorker::Core {
  std::atomic<bool> running{false};
  std::atomic<bool> pauseRequested{false};
  std::atomic<int32_t> claimCount{0};
  std::atomic<bool> threadAlive{false};
  std::atomic<bool> hasThread{false};  // a thread was started on this core and not yet joined or given up
  std::atomic<bool> givenUp{false};    // its thread was given up: the next start takes a fresh core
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

std::shared_ptr<FingerEventWorker::Core> FingerEventWorker::currentCore() const {
  std::lock_guard lock(coreMutex_);
  return core_;
}

bool FingerEventWorker::running() const { return currentCore()->running.load(); }
int32_t FingerEventWorker::claimCount() const { return currentCore()->claimCount.load(); }
bool FingerEventWorker::hasThread() const { return currentCore()->hasThread.load(); }

void FingerEventWorker::Run(const std::shared_ptr<Core>& core) {
  tWorkerCore = core.get();
  // The thread's own barrier: nothing may leave a thread's body. The poll and the host's
  // callback have their own catches and the loop goes on; anything else ends the thread,
  // and the next claim finds no worker to pause (2) until the worker is started again.
  try {
    RunLoop(*core);
  } catch (...) {
    RIDGEKIT_LOG(Reader, Error, "finger events: the worker ended with an exception");
  }
  core->threadAlive.store(false);
  tWorkerCore = nullptr;
}

void FingerEventWorker::RunLoop(Core& c) {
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
      // Nothing may leave this thread: a poll that throws (memory ran out) counts as a
      // poll that saw no change, and the next one tries again.
      try {
        changed = c.source->PollFingerChange(&fingerState, c.running);
      } catch (...) {
        RIDGEKIT_LOG(Reader, Error, "finger events: a poll failed with an exception");
        changed = false;
      }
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
        platform::postWindowMessage(window, ReaderFingerEventMessage, static_cast<uintptr_t>(fingerState),
                                    reinterpret_cast<uintptr_t>(c.info.get()));
      } else if (callback != nullptr) {
        // The worker does not touch the reader while the callback runs: say so, so that
        // a host thread may claim the device meanwhile without waiting for the callback.
        c.pausedEvent.set();
        try {
          callback(userData, fingerState != 0 ? c.info.get() : nullptr);
        } catch (...) {
          // A host callback that throws is the host's fault; the worker carries on.
          RIDGEKIT_LOG(Reader, Error, "finger events: the host's callback threw an exception");
        }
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
}

int32_t FingerEventWorker::Start(platform::WindowHandle window) {
  std::lock_guard lifecycle(lifecycleMutex_);
  std::shared_ptr<Core> core = currentCore();
  if (core->givenUp.load()) {
    // The last thread was given up with its core: a new thread gets a fresh one, which
    // takes over the host's callback.
    auto fresh = std::make_shared<Core>();
    fresh->source = source_;
    fresh->info = info_;
    {
      std::lock_guard lock(core->targetMutex);
      fresh->callback = core->callback;
      fresh->userData = core->userData;
    }
    {
      std::lock_guard lock(coreMutex_);
      core_ = fresh;
    }
    core = std::move(fresh);
  }
  Core& c = *core;
  {
    std::lock_guard lock(c.targetMutex);
    c.window = window;
  }
  if (thread_.started()) return ReaderStatusOk;  // re-targeted only: claims in progress stay counted

  const bool wasRunning = c.running.load();
  c.pauseRequested.store(false);
  c.pausedEvent.reset();
  c.resumeEvent.reset();
  {
    std::lock_guard claims(claimMutex_);
    c.claimCount.store(0);
  }
  // All set before the thread begins to run: a claim that sees `running` finds a thread.
  c.threadAlive.store(true);
  c.hasThread.store(true);
  c.running.store(true);
  if (!thread_.start([core] { Run(core); })) {
    c.running.store(wasRunning);
    c.hasThread.store(false);
    c.threadAlive.store(false);
    return ReaderStatusFailed;
  }
  return ReaderStatusOk;
}

int32_t FingerEventWorker::StopWorker() {
  const std::shared_ptr<Core> core = currentCore();
  Core& c = *core;
  std::unique_lock lifecycle(lifecycleMutex_, std::defer_lock);
  if (tWorkerCore == &c) {
    // Called from the host callback on the worker's own thread, which cannot wait for
    // itself: the thread ends on its own as soon as the callback returns. When another
    // thread is stopping the worker just now, that stop finishes the work.
    c.running.store(false);
    if (!lifecycle.try_lock()) return ReaderStatusOk;
  } else {
    lifecycle.lock();
  }
  int32_t result = ReaderStatusOk;
  if (thread_.started()) {
    c.running.store(false);
    bool giveUp = false;
    if (tWorkerCore == &c) {
      giveUp = true;
    } else {
      platform::sleepMs(kStopGraceMs);
      if (!thread_.waitFor(stopLimitMs_.load())) {
        giveUp = true;
        result = ReaderStatusFailed;
      }
    }
    if (giveUp) {
      if (result != ReaderStatusOk) {
        RIDGEKIT_LOG(Reader, Warn, "finger events: the worker did not end within %u ms; given up",
                     static_cast<unsigned>(stopLimitMs_.load()));
      }
      // Cut the thread's way back to the device (waiting for a poll in progress, whose
      // transport calls are bounded) and let it go; the next start takes a fresh core.
      {
        std::lock_guard lock(c.sourceMutex);
        c.source = nullptr;
      }
      thread_.abandon();
      c.givenUp.store(true);
    }
    c.hasThread.store(false);
    std::lock_guard lock(c.targetMutex);
    c.window = nullptr;
  }
  std::lock_guard claims(claimMutex_);
  c.claimCount.store(0);
  return result;
}

void FingerEventWorker::SetCallback(ReaderCallback callback, void* userData) {
  // Under the lifecycle lock, so a start that replaces the core cannot miss it.
  std::unique_lock lifecycle(lifecycleMutex_, std::defer_lock);
  const std::shared_ptr<Core> core = currentCore();
  // On the worker's own thread a stop may hold the lock while it waits for this very
  // thread: the callback is then set on the current core without it.
  if (tWorkerCore != core.get()) lifecycle.lock();
  const std::shared_ptr<Core> target = currentCore();
  std::lock_guard lock(target->targetMutex);
  target->callback = callback;
  target->userData = userData;
}

int32_t FingerEventWorker::PauseWorker() {
  const std::shared_ptr<Core> core = currentCore();
  Core& c = *core;
  std::lock_guard claims(claimMutex_);
  if (!c.running.load()) return ReaderStatusOk;
  if (c.claimCount.load() > 0 || tWorkerCore == &c) {
    // A nested claim, or a claim from the host callback on the worker's own thread,
    // which is not polling while the callback runs.
    c.claimCount.fetch_add(1);
    return ReaderStatusOk;
  }
  if (!c.hasThread.load()) return ReaderStatusFailed;
  c.pauseRequested.store(true);
  while (!c.pausedEvent.wait(kEventSliceMs)) {
    if (!c.running.load()) {
      // Stopped meanwhile (by another host thread): there is nothing left to pause, and
      // the claim goes on as with a worker that never ran.
      c.pauseRequested.store(false);
      return ReaderStatusOk;
    }
    if (!c.threadAlive.load()) {
      c.pauseRequested.store(false);
      return ReaderStatusFailed;
    }
  }
  c.claimCount.fetch_add(1);
  return ReaderStatusOk;
}

void FingerEventWorker::ResumeWorker() {
  const std::shared_ptr<Core> core = currentCore();
  Core& c = *core;
  std::lock_guard claims(claimMutex_);
  if (!c.running.load()) return;
  const int32_t count = c.claimCount.load();
  if (count > 1 || (count == 1 && tWorkerCore == &c)) {
    c.claimCount.fetch_sub(1);
    return;
  }
  // Only the release that matches a pause wakes the worker: an unbalanced release
  // must not leave a stray signal that would let the next pause through unpaused.
  if (count == 1 && c.hasThread.load()) {
    c.pauseRequested.store(false);
    c.resumeEvent.set();
    c.claimCount.fetch_sub(1);
  }
}

}  // namespace ridgekit::reader
