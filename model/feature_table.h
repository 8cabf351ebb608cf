// Feature vectors and the table in which they travel between feature
// extraction, the scoring models and model files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ridgekit::model {

// Entries of one image's feature vector.
inline constexpr int32_t kFeatureCount = 254;

// The 254 features of one image.
using FeatureVector = std::array<int32_t, kFeatureCount>;

struct FeatureTable {
  int32_t features = 0;         // entries per sample
  int32_t samples = 0;          // number of samples
  std::vector<int32_t> values;  // sample i's entry j at i * features + j
  std::vector<double> scaled;   // SVM working copy; empty when none
  std::vector<int32_t> labels;  // class label per sample (1 live, 0 artificial); empty when none

  int32_t* row(int32_t sample) { return values.data() + static_cast<std::ptrdiff_t>(sample) * features; }
  const int32_t* row(int32_t sample) const { return values.data() + static_cast<std::ptrdiff_t>(sample) * features; }
};

}  // namespace ridgekit::model
