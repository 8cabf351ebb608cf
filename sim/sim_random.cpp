/*
 * Supplies deterministic random numbers: splitMix64 mixes a 64-bit counter, deriveSeed turns a
 * seed and stream label into a fresh seed, and Random runs xoshiro256** on four words filled from
 * successive splitmix64 outputs, deriving doubles, bounded integers and an approximate normal from
 * next.
 */
#include "sim/sim_random.h"

namespace ridgekit::sim {
namespace {

// k must lie in 1..63, since a shift by 64 is undefined; the callers pass 7 and 45.
uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

uint64_t splitMix64(uint64_t& state) {
  state += 0x9E3779B97F4A7C15ULL;
  uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

uint64_t deriveSeed(uint64_t seed, uint64_t stream) {
  uint64_t s = seed ^ (stream * 0xD1B54A32D192ED03ULL);
  splitMix64(s);
  return splitMix64(s);
}

Random::Random(uint64_t seed) {
  uint64_t s = seed;
  for (uint64_t& word : s_) word = splitMix64(s);
}

uint64_t Random::next() {
  const uint64_t result = rotl(s_[1] * 5, 7) * 9;
  const uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

double Random::uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

double Random::uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }

// Scales the top 32 bits by n and keeps the top 32 bits of the product: for n 10 the result always
// lies in 0..9.
uint32_t Random::below(uint32_t n) { return static_cast<uint32_t>(((next() >> 32) * n) >> 32); }

double Random::normal() {
  const uint64_t r = next();
  double sum = 0.0;
  for (int i = 0; i < 4; ++i) sum += static_cast<double>((r >> (16 * i)) & 0xFFFF);
  // Four uniforms on [0, 65535]: mean 131070, variance 4 * 65536^2 / 12.
  return (sum - 131070.0) * (1.7320508075688772 / 65536.0);
}

}  // namespace ridgekit::sim
