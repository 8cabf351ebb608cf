// Labelled feature tables made up for model tests: two classes whose
// features differ in mean, drawn from a small local generator so every run
// (and every machine) sees the same table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/feature_table.h"

namespace ridgekit::testsupport {

// splitmix64: tiny, good enough for test data, independent of the library's generator.
inline uint64_t nextTestRandom(uint64_t& state) {
  uint64_t z = (state += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// `samples` rows of `features` values; label i % 2 unless firstLabel is 0,
// in which case the first sample is artificial. Live samples (label 1) have
// the first half of their features raised by `separation`; each value is a
// sum of two uniforms (a rough bell) in 0..2000 plus the shift. The last
// feature is constant, to exercise equal limits.
inline model::FeatureTable makeTable(int32_t features, int32_t samples, uint64_t seed, int32_t separation = 400,
                                     int32_t firstLabel = 1) {
  model::FeatureTable t;
  t.features = features;
  t.samples = samples;
  t.values.resize(static_cast<std::size_t>(features) * static_cast<std::size_t>(samples));
  t.labels.resize(static_cast<std::size_t>(samples));
  uint64_t state = seed;
  for (int32_t i = 0; i < samples; ++i) {
    const int32_t label = (i % 2 == 0) ? firstLabel : 1 - firstLabel;
    t.labels[static_cast<std::size_t>(i)] = label;
    for (int32_t j = 0; j < features; ++j) {
      const auto a = static_cast<int32_t>(nextTestRandom(state) % 1001);
      const auto b = static_cast<int32_t>(nextTestRandom(state) % 1001);
      int32_t v = a + b + ((label == 1 && j < features / 2) ? separation : 0);
      if (j == features - 1) v = 77;
      t.row(i)[j] = v;
    }
  }
  return t;
}

// The share of samples whose score sides with their label at the threshold
// 500 (at or above it: live).
inline double labelAccuracy(const std::vector<int32_t>& scores, const model::FeatureTable& t) {
  std::size_t right = 0;
  for (std::size_t i = 0; i < scores.size(); ++i) {
    if ((scores[i] >= 500) == (t.labels[i] == 1)) ++right;
  }
  return scores.empty() ? 0.0 : static_cast<double>(right) / static_cast<double>(scores.size());
}

}  // namespace ridgekit::testsupport
