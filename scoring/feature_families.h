// The feature vector's families by name, so that training can leave whole
// families out: a model trained without a family gives every entry of it an
// empty input range (lo equal to hi), which both scorers read as a constant
// input, and the MLP's weights from those inputs are zero. The vector and
// the model file stay as they are; only what the model listens to changes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ridgekit::scoring {

struct FeatureFamily {
  const char* name;
  int32_t first;  // first entry in the vector
  int32_t count;  // entries
};

// The families in vector order, covering all 254 entries.
const std::vector<FeatureFamily>& featureFamilies();

// The families that carry the reader's grey tone rather than the finger's
// texture: the grey histogram and the grey profiles along the skeletons.
inline constexpr const char* kToneFamilies = "grey-histogram,dark-profile,bright-profile";

// Turns a comma-separated list of family names (or "none") into one flag per
// feature (1: left out). False with a one-line reason in `error` for an
// unknown or repeated name, an empty list or a list that leaves out every
// feature.
bool featureMaskFromFamilies(const std::string& list, std::vector<uint8_t>& ignored, std::string& error);

}  // namespace ridgekit::scoring
