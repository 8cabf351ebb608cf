#include "base/random_generator.h"

namespace ridgekit::base {
namespace {

constexpr int32_t kMultiplier = 16807;
constexpr int32_t kSchrageQ = 127773;         // modulus / multiplier
constexpr int32_t kSchrageR = 2836;           // modulus % multiplier
constexpr int32_t kSelectorShift = 67108864;  // 2^26: a value / 2^26 lies in 0..31

int32_t randomState = 0;
std::array<int32_t, kRandomTableSize> randomTable{};
int32_t randomLast = 0;

// Steps 2-4 of a draw, on a seeded state.
int32_t draw() {
  randomState = lehmerStep(randomState);
  const auto j = static_cast<std::size_t>(randomLast / kSelectorShift);
  const int32_t result = randomTable[j];
  randomTable[j] = randomState;
  randomLast = result;
  return result;
}

}  // namespace

int32_t lehmerStep(int32_t s) {
  int32_t next = kMultiplier * (s % kSchrageQ) - kSchrageR * (s / kSchrageQ);
  if (next < 0) next += kRandomModulus;
  return next;
}

void seedRandom(int32_t seed) {
  int32_t s = seed < 1 ? 1 : seed;
  for (int32_t j = 39; j >= 0; --j) {
    s = lehmerStep(s);
    if (j < kRandomTableSize) randomTable[static_cast<std::size_t>(j)] = s;
    randomState = s;
  }
  randomLast = randomTable[0];
  // A seed of 2^31 - 1 is 0 modulo the modulus and would leave the state at
  // 0; it falls back to seed 1 (whose own final draw is followed by this one).
  if (randomState == 0 || randomLast == 0) seedRandom(1);
  (void)draw();
}

int32_t nextRandom() {
  if (randomState == 0 || randomLast == 0) seedRandom(1);
  return draw();
}

RandomState randomStateSnapshot() { return RandomState{randomState, randomTable, randomLast}; }

void resetRandomForTesting() {
  randomState = 0;
  randomTable.fill(0);
  randomLast = 0;
}

}  // namespace ridgekit::base
