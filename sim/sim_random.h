// Deterministic pseudo-random numbers for the synthetic fingerprints: the same
// seed gives the same sequence on every machine and standard library, so no
// std:: engine or distribution is used.
#pragma once

#include <cstdint>

namespace ridgekit::sim {

// One step of splitmix64: a good 64-bit mix, used to derive seeds.
uint64_t splitMix64(uint64_t& state);

// Mixes a seed with a stream label into an independent seed.
uint64_t deriveSeed(uint64_t seed, uint64_t stream);

// xoshiro256** seeded through splitmix64.
class Random {
 public:
  explicit Random(uint64_t seed);

  uint64_t next();
  // Uniform in [0, 1) with 53 random bits.
  double uniform();
  // Uniform in [lo, hi).
  double uniform(double lo, double hi);
  // Uniform integer in [0, n) (n > 0), by multiply-shift (no modulo bias worth caring about here).
  uint32_t below(uint32_t n);
  // Approximately standard normal: the sum of four uniforms, centred and scaled
  // to unit variance (tails end at +-3.46, which suits texture noise).
  double normal();
  bool chance(double p) { return uniform() < p; }

 private:
  uint64_t s_[4];
};

}  // namespace ridgekit::sim
