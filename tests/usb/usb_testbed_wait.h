/*
 * Polls pred every 10 ms until 10 seconds of steady-clock time pass, then asks it once more after
 * the deadline.
 */
#pragma once

#include <chrono>
#include <thread>

namespace ridgekit::testing_support {

template <typename Pred>
bool eventually(Pred pred) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return pred();
}

}  // namespace ridgekit::testing_support
