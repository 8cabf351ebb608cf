// The finger event worker: a background thread that polls whether a finger lies
// on the sensor and tells the host when that changes, by a posted window message
// or by a host callback. It also holds the worker half of the device claim: a
// host operation that talks to the reader first pauses the worker through a
// handshake of two auto-reset events, so the reader is never driven by two
// threads at once.
//
// A thread cannot be stopped safely from outside, so every wait the worker makes
// is bounded and every long poll checks the stop flag between its transport
// calls; a stop therefore ends the thread well within its limit. When it still
// has not ended (a host callback that does not return), the stop reports 2 and
// gives the thread up: the thread keeps only shared state of its own, and its
// way back to the device is cut under a lock first, so it can never touch a
// destroyed device.
//
// Host calls may come from several threads at once. Start and StopWorker take
// turns (one lock); PauseWorker and ResumeWorker take turns (another lock), so
// the claim count and the handshake change together; SetCallback and the state
// queries only read the current core under a third, short lock. No lock is held
// while a host callback runs, and the callback may claim the device or stop the
// worker from the worker's own thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/thread.h"
#include "platform/window_message.h"
#include "ridgekit/reader.h"

namespace ridgekit::reader {

// What the worker needs of its device.
class FingerStateSource {
 public:
  virtual ~FingerStateSource() = default;
  // Whether the finger state changed since the last poll; writes the current state (0 or 1).
  // A long poll gives up between its transport calls once keepRunning turns false.
  virtual bool PollFingerChange(int32_t* state, const std::atomic<bool>& keepRunning) = 0;
  // Called after every pause, before the next poll.
  virtual void ResumeAfterPause() = 0;
};

class FingerEventWorker {
 public:
  // Time the worker lets pass between polls while nothing changes, and after a
  // finger arrival reported by message.
  static constexpr uint32_t kPollPeriodMs = 100;
  static constexpr uint32_t kArrivalHoldOffMs = 1000;
  // A stop gives the thread this long to notice and this long to end.
  static constexpr uint32_t kStopGraceMs = 50;
  static constexpr uint32_t kStopLimitMs = 1500;

  explicit FingerEventWorker(FingerStateSource* source);
  ~FingerEventWorker();  // stops the thread
  FingerEventWorker(const FingerEventWorker&) = delete;
  FingerEventWorker& operator=(const FingerEventWorker&) = delete;

  // Starts the thread (or only re-targets the window when it runs); 2 when it cannot start.
  int32_t Start(platform::WindowHandle window);
  // Stops the thread; 2 when it had to be given up because it did not end in time.
  // Never allocates, so destruction can stop the worker.
  int32_t StopWorker();
  void SetCallback(ReaderCallback callback, void* userData);

  // The worker half of the device claim. Pause fails with 2 when the worker should
  // run but has no thread; both do nothing while the worker is not running.
  int32_t PauseWorker();
  void ResumeWorker();

  // The record sent with every notification; it lives as long as any thread that may send it.
  ReaderInfo& info() { return *info_; }
  bool running() const;
  int32_t claimCount() const;
  bool hasThread() const;
  // Tests shorten the stop limit so a worker that has to be given up is seen quickly.
  void setStopLimitMs(uint32_t ms) { stopLimitMs_.store(ms); }

 private:
  struct Core;
  static void Run(const std::shared_ptr<Core>& core);
  static void RunLoop(Core& core);
  // The core in use, read under its lock: StartLocked replaces a given-up core.
  std::shared_ptr<Core> currentCore() const;

  FingerStateSource* source_;
  std::shared_ptr<ReaderInfo> info_;
  mutable std::mutex coreMutex_;  // guards the core_ pointer
  std::shared_ptr<Core> core_;
  std::mutex lifecycleMutex_;  // Start and StopWorker take turns; guards thread_
  platform::Thread thread_;
  std::mutex claimMutex_;  // PauseWorker and ResumeWorker take turns
  std::atomic<uint32_t> stopLimitMs_{kStopLimitMs};
};

// Holds the worker paused (PauseWorker) for a scope and resumes it on the way out, also
// when an exception leaves the scope; the worker half of the device claim. A pause that
// failed is not resumed; release() hands a held pause on to a later ResumeWorker.
class WorkerPause {
 public:
  explicit WorkerPause(FingerEventWorker& worker) : worker_(&worker), status_(worker.PauseWorker()) {}
  ~WorkerPause() {
    if (worker_ == nullptr || status_ != ReaderStatusOk) return;
    try {
      worker_->ResumeWorker();
    } catch (...) {  // a lock the system refuses; a destructor must not pass it on
    }
  }
  WorkerPause(const WorkerPause&) = delete;
  WorkerPause& operator=(const WorkerPause&) = delete;

  int32_t status() const { return status_; }
  bool held() const { return status_ == ReaderStatusOk; }
  // The pause outlives this guard: whoever took it over resumes the worker.
  void release() { worker_ = nullptr; }

 private:
  FingerEventWorker* worker_;
  int32_t status_;
};

}  // namespace ridgekit::reader
