/*
 * Puts entries that are exact copies, by file bytes or by feature values, into one group so a copy
 * cannot fall on both sides of a fold. joinSameFiles and joinSameFeatures each build one key per
 * entry and a flag saying whether that key could be formed, then pass both to joinEqual. joinEqual
 * walks the entries in order, unions the group of each repeat with the group of the first entry
 * holding its key, and rewrites every group number to its set's representative. checkClassSizes
 * counts images and distinct group numbers per class, so groups merged here count once.
 */
#include "tools/duplicates.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <numeric>
#include <set>

#include "base/text_routines.h"

namespace ridgekit::tools {
namespace {

// Union of groups: every group points at its representative (the lowest number).
class GroupJoin {
 public:
  // The parent table is sized by the largest group number, so every number in `groups` has a slot,
  // and each slot starts as its own representative; an empty `groups` gives the single slot 0.
  explicit GroupJoin(const std::vector<int32_t>& groups) {
    int32_t top = 0;
    for (const int32_t g : groups) top = g > top ? g : top;
    parent_.resize(static_cast<std::size_t>(top) + 1);
    std::iota(parent_.begin(), parent_.end(), 0);
  }
  // Follows parent links up to the root without compressing the path; because join always links
  // the larger root under the smaller, the root is the lowest number in the set.
  int32_t find(int32_t g) {
    while (parent_[static_cast<std::size_t>(g)] != g) g = parent_[static_cast<std::size_t>(g)];
    return g;
  }
  void join(int32_t a, int32_t b) {
    a = find(a);
    b = find(b);
    // Example: joining roots 5 and 2 sets parent_[5] = 2, so a later find(5) returns 2.
    if (a != b) parent_[static_cast<std::size_t>(a < b ? b : a)] = a < b ? a : b;
  }

 private:
  std::vector<int32_t> parent_;
};

// Joins the groups of entries with equal keys and warns; `key` empty: skip.
template <typename Key>
std::size_t joinEqual(const std::vector<ManifestEntry>& entries, const std::vector<Key>& keys,
                      const std::vector<uint8_t>& known, std::vector<int32_t>& groups, const std::string& command,
                      const char* what) {
  // Built afresh on each call, so unions from an earlier call reach this one only through the
  // already rewritten `groups`.
  GroupJoin join(groups);
  // Maps each key to the first entry holding it; emplace leaves an existing mapping alone, so
  // every repeat is joined against that first entry.
  std::map<Key, std::size_t> first;
  std::size_t duplicates = 0;
  std::vector<std::string> examples;
  for (std::size_t e = 0; e < entries.size(); ++e) {
    // Entries whose key could not be formed are neither joined nor counted.
    if (!known[e]) continue;
    const auto [at, fresh] = first.emplace(keys[e], e);
    if (fresh) continue;
    ++duplicates;
    join.join(groups[at->second], groups[e]);
    // At most three example pairs are kept for the message, while the count covers every repeat.
    if (examples.size() < 3) {
      examples.push_back(base::displayName(entries[at->second].path) + " = " + base::displayName(entries[e].path));
    }
  }
  // Rewrites each number to its root, so entries joined indirectly (A with B, then B with C) end
  // up sharing one number.
  for (int32_t& g : groups) g = join.find(g);
  if (duplicates > 0) {
    std::string list;
    for (const std::string& x : examples) list += (list.empty() ? "" : "; ") + x;
    // Example: one duplicate prints "1 image duplicates earlier ones"; four duplicates with three
    // examples end the list in "; ...".
    std::fprintf(stderr, "%s: warning: %zu image%s duplicate%s earlier ones (%s), e.g. %s%s; each kept in one group\n",
                 command.c_str(), duplicates, duplicates == 1 ? "" : "s", duplicates == 1 ? "s" : "", what,
                 list.c_str(), duplicates > examples.size() ? "; ..." : "");
  }
  return duplicates;
}

}  // namespace

// Reads each file whole as its key; a file that fails to open stays unknown and is skipped by
// joinEqual.
std::size_t joinSameFiles(const std::vector<ManifestEntry>& entries, std::vector<int32_t>& groups,
                          const std::string& command) {
  std::vector<std::string> keys(entries.size());
  std::vector<uint8_t> known(entries.size(), 0);
  for (std::size_t e = 0; e < entries.size(); ++e) {
    std::ifstream in(entries[e].path, std::ios::binary);
    if (!in) continue;
    // The whole content is the key: exact, and images are small.
    keys[e].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Only badbit is taken as a failed read.
    known[e] = in.bad() ? 0 : 1;
  }
  return joinEqual(entries, keys, known, groups, command, "the same bytes");
}

// Uses an entry's row of feature values as its key; only rows marked `original` are used, so
// altered copies never join, and an entry without such a row stays unknown. samples.source gives
// the entry index of each row.
std::size_t joinSameFeatures(const std::vector<ManifestEntry>& entries, const SampleTable& samples,
                             std::vector<int32_t>& groups, const std::string& command) {
  std::vector<std::vector<int32_t>> keys(entries.size());
  std::vector<uint8_t> known(entries.size(), 0);
  for (std::size_t r = 0; r < samples.source.size(); ++r) {
    if (!samples.original[r]) continue;
    const auto e = static_cast<std::size_t>(samples.source[r]);
    const int32_t* row = samples.table.values.data() + r * static_cast<std::size_t>(samples.table.features);
    keys[e].assign(row, row + samples.table.features);
    known[e] = 1;
  }
  return joinEqual(entries, keys, known, groups, command, "the same features");
}

bool checkClassSizes(const std::vector<ManifestEntry>& entries, const std::vector<int32_t>& groups,
                     std::string& error) {
  // Checks the live class (1) before the artificial class (0), so the reason names the first short
  // class in that order.
  for (const int32_t label : {1, 0}) {
    int32_t images = 0;
    std::set<int32_t> distinct;
    for (std::size_t e = 0; e < entries.size(); ++e) {
      if (entries[e].label != label) continue;
      ++images;
      // Example: four live images in groups {3,3,3,7} give 4 images in 2 distinct groups, which
      // meets the minimums of 3 and 2.
      distinct.insert(groups[e]);
    }
    const char* name = label == 1 ? "live" : "artificial";
    if (images < kMinImagesPerClass || static_cast<int32_t>(distinct.size()) < kMinGroupsPerClass) {
      error = std::string("too few ") + name + " images to learn from: " + std::to_string(images) + " in " +
              std::to_string(distinct.size()) + " group(s) (duplicates count as one); at least " +
              std::to_string(kMinImagesPerClass) + " images in " + std::to_string(kMinGroupsPerClass) +
              " groups are needed";
      return false;
    }
  }
  return true;
}

}  // namespace ridgekit::tools
