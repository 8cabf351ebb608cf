// Cross-validation folds that never split a group: all images of one finger
// (or one replica) land in the same fold, so a model is never tested on a
// finger it has seen in training.
#pragma once

#include <cstdint>
#include <vector>

namespace ridgekit::scoring {

// Assigns every sample a fold 0..folds-1 such that the samples of a group
// share one fold. Groups are dealt largest first (ties by id) to the fold
// holding the fewest samples of the group's class so far (ties: the fewest
// samples in all, then the lowest fold), which keeps both classes spread
// evenly. A non-zero `seed` shuffles the order of equally large groups, for
// repeated cross-validation. The assignment depends only on the labels,
// groups and seed.
//
// Needs labels 0 or 1, one group id (any integer) per sample, 2 <= folds,
// at least `folds` groups, and at least 2 groups of each class (so that
// every fold's training part holds both classes). Otherwise raises code 25
// with the reason and returns false.
bool assignGroupedFolds(const std::vector<int32_t>& labels, const std::vector<int32_t>& groups, int32_t folds,
                        uint64_t seed, std::vector<int32_t>& foldOf);

}  // namespace ridgekit::scoring
