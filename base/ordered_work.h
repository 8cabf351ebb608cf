// Work on many items spread over worker threads, its results handed back on
// the calling thread in item order, so that what a batch prints or stores
// does not depend on the thread count or timing.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "base/error_registry.h"

namespace ridgekit::base {

// Runs work(i) for i in [0, count) on `threads` threads (1 or less: the
// calling thread alone) and hands each result to deliver(i, result) on the
// calling thread in order of i, as soon as it and every earlier one are done.
// deliver gets the result as an lvalue it may move from (it is not used again).
// Each worker holds its own ThreadErrorScope, so work may raise and take
// errors without a lock and without touching the host's pending error.
template <typename Result, typename Work, typename Deliver>
void runInOrder(std::size_t count, int32_t threads, const Work& work, const Deliver& deliver) {
  if (count == 0) return;
  if (threads <= 1 || count == 1) {
    const ThreadErrorScope scope;
    for (std::size_t i = 0; i < count; ++i) {
      Result result = work(i);
      deliver(i, result);
    }
    return;
  }
  std::vector<std::optional<Result>> results(count);
  std::mutex lock;
  std::condition_variable ready;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  const auto worker = [&]() {
    const ThreadErrorScope scope;
    for (;;) {
      const std::size_t i = next.fetch_add(1);
      if (i >= count || stop.load()) return;
      Result result = work(i);
      const std::lock_guard<std::mutex> hold(lock);
      results[i] = std::move(result);
      ready.notify_one();
    }
  };
  const std::size_t workers = static_cast<std::size_t>(threads) < count ? static_cast<std::size_t>(threads) : count;
  std::vector<std::thread> pool;
  pool.reserve(workers);
  // Joins the workers however this function is left (a deliver that throws).
  struct Joiner {
    std::vector<std::thread>& pool;
    std::atomic<bool>& stop;
    ~Joiner() {
      stop.store(true);
      for (std::thread& t : pool) t.join();
    }
  } joiner{pool, stop};
  for (std::size_t t = 0; t < workers; ++t) pool.emplace_back(worker);
  for (std::size_t i = 0; i < count; ++i) {
    std::optional<Result> result;
    {
      std::unique_lock<std::mutex> hold(lock);
      ready.wait(hold, [&] { return results[i].has_value(); });
      result = std::move(results[i]);
      results[i].reset();
    }
    deliver(i, *result);
  }
}

}  // namespace ridgekit::base
