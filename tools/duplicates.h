// Duplicate images in a training manifest. A copy of an image in both the
// training and the validation part of a fold lifts cross-validated accuracy
// without any skill behind it, so duplicates (the same bytes, or the same
// features) are put into one group, and so into one fold, with a warning.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/manifest.h"
#include "tools/training_data.h"

namespace ridgekit::tools {

// Joins the groups of entries whose files hold the same bytes (files that
// cannot be read are left alone: reading them fails later with its reason).
// Prints a warning naming a few of them on stderr, led by `command`.
// Returns how many entries duplicate an earlier one.
std::size_t joinSameFiles(const std::vector<ManifestEntry>& entries, std::vector<int32_t>& groups,
                          const std::string& command);

// The same for entries whose images (not altered copies) have the same features.
std::size_t joinSameFeatures(const std::vector<ManifestEntry>& entries, const SampleTable& samples,
                             std::vector<int32_t>& groups, const std::string& command);

// Fewest images, and fewest groups, each class must have for a model to be
// trained or measured at all.
inline constexpr int32_t kMinImagesPerClass = 3;
inline constexpr int32_t kMinGroupsPerClass = 2;

// False with a one-line reason when a class has fewer images or groups than the minimums.
bool checkClassSizes(const std::vector<ManifestEntry>& entries, const std::vector<int32_t>& groups, std::string& error);

}  // namespace ridgekit::tools
