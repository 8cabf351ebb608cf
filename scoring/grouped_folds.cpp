/*
 * Splits labelled samples into cross-validation folds whole group by group. assignGroupedFolds
 * checks its inputs and tallies each group's samples per class in a map keyed by group id. It
 * orders the groups largest first, with seeded or id tie-breaks, then deals each group greedily to
 * a fold using running per-fold class counts.
 */
#include "scoring/grouped_folds.h"

#include <algorithm>
#include <map>
#include <string>

#include "base/error_registry.h"

namespace ridgekit::scoring {
namespace {

struct Group {
  int32_t id = 0;
  int32_t count[2] = {0, 0};  // samples of each class
  uint64_t shuffle = 0;       // tie order among equally large groups
  int32_t size() const { return count[0] + count[1]; }
  // Ties go to class 1: a group with 2 samples of each class counts as class 1.
  int32_t mainClass() const { return count[1] >= count[0] ? 1 : 0; }
};

uint64_t mix(uint64_t seed, int64_t id) {
  // Three xor-shift-multiply rounds scramble the seed and id into one 64-bit value, so equal-sized
  // groups get an order that changes with the seed.
  uint64_t z = seed + 0x9e3779b97f4a7c15ull * (static_cast<uint64_t>(id) + 1);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

bool refuse(const std::string& why) {
  base::raiseError(base::kBadArgument, "cross-validation folds (" + why + ")");
  return false;
}

}  // namespace

bool assignGroupedFolds(const std::vector<int32_t>& labels, const std::vector<int32_t>& groups, int32_t folds,
                        uint64_t seed, std::vector<int32_t>& foldOf) {
  if (labels.size() != groups.size()) return refuse("one group is needed per sample");
  if (folds < 2) return refuse("at least 2 folds are needed");
  if (labels.size() < static_cast<std::size_t>(folds)) {
    return refuse(std::to_string(labels.size()) + " samples are fewer than the " + std::to_string(folds) + " folds");
  }
  std::map<int32_t, Group> byId;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (labels[i] != 0 && labels[i] != 1) return refuse("labels must be 0 or 1");
    Group& g = byId[groups[i]];
    g.id = groups[i];
    ++g.count[labels[i]];
  }
  int32_t groupsOf[2] = {0, 0};
  for (const auto& [id, g] : byId) {
    for (int c = 0; c < 2; ++c) groupsOf[c] += g.count[c] > 0 ? 1 : 0;
  }
  for (int c = 0; c < 2; ++c) {
    // A class found in one group only would be missing from the training part of that group's
    // fold.
    if (groupsOf[c] < 2) {
      return refuse(std::string(c == 1 ? "live" : "artificial") + " images need at least 2 groups, found " +
                    std::to_string(groupsOf[c]));
    }
  }
  if (byId.size() < static_cast<std::size_t>(folds)) {
    return refuse(std::to_string(byId.size()) + " groups are fewer than the " + std::to_string(folds) + " folds");
  }

  std::vector<Group> order;
  for (auto& [id, g] : byId) {
    // Seed 0 gives every group shuffle 0, so equal sizes fall back to id order.
    g.shuffle = seed == 0 ? 0 : mix(seed, id);
    order.push_back(g);
  }
  std::sort(order.begin(), order.end(), [](const Group& a, const Group& b) {
    if (a.size() != b.size()) return a.size() > b.size();
    if (a.shuffle != b.shuffle) return a.shuffle < b.shuffle;
    return a.id < b.id;
  });
  std::vector<int32_t> filled(static_cast<std::size_t>(folds) * 2, 0);
  std::map<int32_t, int32_t> foldOfGroup;
  for (const Group& g : order) {
    const int32_t c = g.mainClass();
    int32_t best = 0;
    for (int32_t f = 1; f < folds; ++f) {
      const auto at = [&](int32_t fold, int32_t cls) { return filled[static_cast<std::size_t>(fold * 2 + cls)]; };
      const int32_t mine = at(f, c), bestMine = at(best, c);
      const int32_t all = at(f, 0) + at(f, 1), bestAll = at(best, 0) + at(best, 1);
      // Strict comparisons keep the lowest fold on full ties. Example with 3 folds and groups of 5
      // live, 4 live and 3 artificial samples: they go to folds 0, 1 and 2. The third group finds
      // no artificial sample anywhere and picks fold 2, which holds the fewest samples.
      if (mine < bestMine || (mine == bestMine && all < bestAll)) best = f;
    }
    filled[static_cast<std::size_t>(best * 2)] += g.count[0];
    filled[static_cast<std::size_t>(best * 2 + 1)] += g.count[1];
    foldOfGroup[g.id] = best;
  }
  foldOf.resize(labels.size());
  for (std::size_t i = 0; i < labels.size(); ++i) foldOf[i] = foldOfGroup[groups[i]];
  return true;
}

}  // namespace ridgekit::scoring
