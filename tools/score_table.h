// Scores image by image: a CSV of every image's scores, and the fingers or
// replicas a model gets wrong most often, so a user can see where a model
// fails rather than only how often.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/manifest.h"

namespace ridgekit::tools {

// One model's scores, one per manifest entry; `scored` flags the entries that
// have a score (empty: all of them).
struct ModelScores {
  std::string name;  // "MLP", "SVM"
  std::vector<int32_t> scores;
  std::vector<uint8_t> scored;
};

// Writes FILE as CSV, one row per entry that some model scored, in manifest
// order: file, label, set, group, split (the part that held the image out,
// when `splits` is given), then one column per model (lower-case name, empty
// where it has no score). Written whole or not at all; false with a reason.
bool writeScoreTable(const std::string& path, const std::vector<ManifestEntry>& entries,
                     const std::vector<std::string>& splits, const std::vector<ModelScores>& models,
                     std::string& error);

// Prints the groups (fingers or replicas) with the most images judged wrong
// at `threshold`, at most `limit` of them, worst first (ties: the larger
// share, then the name); nothing when every image is judged right.
void printGroupsMostOftenWrong(const std::vector<ManifestEntry>& entries, const ModelScores& model, int32_t threshold,
                               std::size_t limit, const std::string& indent);

// How many groups printGroupsMostOftenWrong lists.
inline constexpr std::size_t kWrongGroupsListed = 5;

}  // namespace ridgekit::tools
