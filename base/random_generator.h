// A deterministic pseudo-random integer generator: the minimal standard
// Lehmer generator (16807 x s mod 2^31 - 1) with a 32-entry Bays-Durham
// shuffle. One process-wide state, unguarded: use it from one thread at a time.
#pragma once

#include <array>
#include <cstdint>

namespace ridgekit::base {

inline constexpr int32_t kRandomModulus = 2147483647;  // 2^31 - 1
inline constexpr int32_t kRandomTableSize = 32;

// One Lehmer step by Schrage's method, within 32-bit signed arithmetic.
int32_t lehmerStep(int32_t s);

// Re-seeds the generator; a seed below 1 counts as 1.
void seedRandom(int32_t seed);
// The next value, in 1 to 2147483646. Seeds with 1 first when never seeded.
int32_t nextRandom();

// A copy of the process-wide state, for tests.
struct RandomState {
  int32_t state;
  std::array<int32_t, kRandomTableSize> table;
  int32_t last;
};
RandomState randomStateSnapshot();
// Returns the generator to its state at load (all 0: not seeded).
void resetRandomForTesting();

}  // namespace ridgekit::base
