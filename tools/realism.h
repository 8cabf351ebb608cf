// The realism measure of synthetic fingerprints: how well a classifier tells
// synthetic images from real ones on the 254 features. A support-vector
// machine is trained and tested with grouped cross-validation (all images of
// one finger in the same fold), and its balanced accuracy is reported for all
// features and for each feature family alone: 50 % means the two sets cannot be
// told apart, 100 % that they always can.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ridgekit::tools {

struct FeatureFamily {
  const char* name;
  int32_t first;  // first feature
  int32_t count;
};

// The seven families of the feature vector, in vector order.
const std::vector<FeatureFamily>& featureFamilies();

// One side of the comparison: feature rows (254 each) and the group of every row.
struct RealismSet {
  std::vector<int32_t> values;  // rows x 254
  std::vector<std::string> groups;
  int32_t rows() const { return static_cast<int32_t>(groups.size()); }
};

struct RealismResult {
  double all = 0.0;               // balanced accuracy on all features
  std::vector<double> perFamily;  // in featureFamilies() order
};

// Grouped cross-validated balanced accuracy of real (0) against synthetic (1).
// Needs at least `folds` groups on each side; false with a one-line reason otherwise.
bool measureRealism(const RealismSet& real, const RealismSet& synthetic, int32_t folds, RealismResult& out,
                    std::string& error);

}  // namespace ridgekit::tools
