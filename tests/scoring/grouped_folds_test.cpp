/*
 * Tests assignGroupedFolds, which gives each sample a fold index so that all samples of one group
 * share a fold. A synthetic set of unevenly sized live and artificial groups checks group
 * integrity, per-class balance across folds, and that a seed fixes the result. Malformed inputs
 * must return false, set kBadArgument and give one exact message per failing check.
 */
#include "scoring/grouped_folds.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "base/error_registry.h"

namespace ridgekit::scoring {
namespace {

// Live fingers of 5 impressions and replicas of 10 (one of 17), like a
// liveness data set's training split.
void dataset(std::vector<int32_t>& labels, std::vector<int32_t>& groups) {
  // 30 live fingers, groups 0..29, with 5 samples each: 150 samples labelled 1.
  for (int32_t finger = 0; finger < 30; ++finger) {
    for (int k = 0; k < 5; ++k) {
      labels.push_back(1);
      groups.push_back(finger);
    }
  }
  // 15 replicas with groups numbered from 100, so they never collide with finger ids. Fourteen
  // have 10 samples and replica 7 has 17, giving 157 samples labelled 0.
  for (int32_t replica = 0; replica < 15; ++replica) {
    for (int k = 0; k < (replica == 7 ? 17 : 10); ++k) {
      labels.push_back(0);
      groups.push_back(100 + replica);
    }
  }
}

TEST(GroupedFoldsTest, NoGroupIsSplitAndBothClassesSpreadEvenly) {
  std::vector<int32_t> labels, groups;
  dataset(labels, groups);
  for (const uint64_t seed : {0ull, 1ull, 77ull}) {
    std::vector<int32_t> fold;
    ASSERT_TRUE(assignGroupedFolds(labels, groups, 5, seed, fold)) << base::takeErrorMessage();
    ASSERT_EQ(fold.size(), labels.size());
    std::map<int32_t, std::set<int32_t>> foldsOfGroup;
    // Counts indexed [fold][label]; labels here are only 0 or 1.
    int32_t perFold[5][2] = {};
    for (std::size_t i = 0; i < fold.size(); ++i) {
      ASSERT_GE(fold[i], 0);
      ASSERT_LT(fold[i], 5);
      foldsOfGroup[groups[i]].insert(fold[i]);
      ++perFold[fold[i]][labels[i]];
    }
    for (const auto& [group, folds] : foldsOfGroup) EXPECT_EQ(folds.size(), 1u) << "group " << group;
    for (const auto& counts : perFold) {
      // 30 fingers over 5 folds is 6 fingers per fold, and 6 x 5 samples is 30.
      EXPECT_EQ(counts[1], 30) << "6 live fingers of 5 in every fold";
      // 20 means two replica groups of 10, and 37 means the group of 17 plus two of 10. The bounds
      // therefore accept any fold holding two or three whole replica groups.
      EXPECT_GE(counts[0], 20);
      EXPECT_LE(counts[0], 37);
    }
    // A second run with the same seed must give exactly the same folds.
    std::vector<int32_t> again;
    ASSERT_TRUE(assignGroupedFolds(labels, groups, 5, seed, again));
    EXPECT_EQ(again, fold);
  }
  std::vector<int32_t> plain, shuffled;
  ASSERT_TRUE(assignGroupedFolds(labels, groups, 5, 0, plain));
  ASSERT_TRUE(assignGroupedFolds(labels, groups, 5, 3, shuffled));
  EXPECT_NE(plain, shuffled) << "a seed gives another assignment";
}

TEST(GroupedFoldsTest, RefusesWhatCannotBeFoldedByGroup) {
  struct Case {
    const char* what;
    std::vector<int32_t> labels, groups;
    int32_t folds;
    const char* reason;
  };
  // Each case triggers one check. The message is wrapped as "invalid argument: cross-validation
  // folds (reason)".
  const Case cases[] = {
      {"one replica", {1, 1, 1, 0, 0}, {1, 2, 3, 9, 9}, 2, "artificial images need at least 2 groups, found 1"},
      {"one finger", {1, 1, 0, 0}, {1, 1, 8, 9}, 2, "live images need at least 2 groups, found 1"},
      {"fewer images than folds", {1, 1, 0, 0}, {1, 2, 3, 4}, 5, "4 samples are fewer than the 5 folds"},
      {"fewer groups than folds", {1, 1, 1, 0, 0, 0}, {1, 1, 2, 3, 3, 4}, 5, "4 groups are fewer than the 5 folds"},
      {"one fold", {1, 1, 0, 0}, {1, 2, 3, 4}, 1, "at least 2 folds are needed"},
      {"a label of 2", {1, 2, 0, 0}, {1, 2, 3, 4}, 2, "labels must be 0 or 1"},
  };
  for (const Case& c : cases) {
    // This test has no fixture, so the error state is cleared before each case.
    base::clearError();
    std::vector<int32_t> fold;
    EXPECT_FALSE(assignGroupedFolds(c.labels, c.groups, c.folds, 0, fold)) << c.what;
    EXPECT_EQ(base::currentError(), base::kBadArgument) << c.what;
    EXPECT_EQ(base::takeErrorMessage(), std::string("invalid argument: cross-validation folds (") + c.reason + ")")
        << c.what;
  }
}

}  // namespace
}  // namespace ridgekit::scoring
