// Boosted decision stumps, and their step units joined to the MLP.
#include "scoring/stump_boosting.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/error_registry.h"
#include "scoring/mlp_scorer.h"
#include "scoring/mlp_trainer.h"
#include "support/synthetic_tables.h"

namespace ridgekit::scoring {
namespace {

class StumpBoostingTest : public ::testing::Test {
 protected:
  void SetUp() override { base::clearError(); }
  void TearDown() override { base::clearError(); }
};

// Live exactly when feature `band` lies in [800, 1200): a band in the middle
// of a bell, which no single smooth slope follows, on noise elsewhere.
model::FeatureTable bandTable(int32_t samples, uint64_t seed, int32_t band = 2) {
  model::FeatureTable t = testsupport::makeTable(6, samples, seed, 0);
  for (int32_t i = 0; i < samples; ++i) {
    const int32_t v = t.row(i)[band];
    t.labels[static_cast<std::size_t>(i)] = v >= 800 && v < 1200 ? 1 : 0;
  }
  return t;
}

double accuracy(const model::FeatureTable& t, const model::MlpModel& mlp) {
  std::vector<int32_t> scores(static_cast<std::size_t>(t.samples));
  mlpScore(t, mlp, scores.data());
  return testsupport::labelAccuracy(scores, t);
}

TEST_F(StumpBoostingTest, StumpsFindTheCutsThatSeparateTheClasses) {
  const model::FeatureTable t = bandTable(400, 5);
  std::vector<int64_t> x(t.values.begin(), t.values.end());
  const std::vector<double> weights(400, 1.0);
  StumpOptions options;
  options.rounds = 40;
  const StumpModel model = boostStumps(x, 400, 6, t.labels, weights, {}, options);
  ASSERT_FALSE(model.stumps.empty());
  // The first stumps all split the band's feature, at its two edges (a cut
  // may come again, as each stump moves only part of the way), each cut at
  // the last value below the edge.
  bool lowEdge = false, highEdge = false;
  for (std::size_t k = 0; k < 10 && k < model.stumps.size(); ++k) {
    EXPECT_EQ(model.stumps[k].input, 2) << "stump " << k;
    const int64_t cut = model.stumps[k].cut;
    int64_t below = -1, above = 1 << 30;
    for (int32_t i = 0; i < 400; ++i) {
      const int32_t v = t.row(i)[2];
      if (v <= cut && v > below) below = v;
      if (v > cut && v < above) above = v;
    }
    EXPECT_EQ(below, cut) << "a cut lies on a value of the data";
    lowEdge = lowEdge || (cut < 800 && above >= 800);
    highEdge = highEdge || (cut < 1200 && above >= 1200);
  }
  EXPECT_TRUE(lowEdge && highEdge);
  int32_t right = 0;
  for (int32_t i = 0; i < 400; ++i) {
    right += (stumpLogOdds(model, x.data() + static_cast<std::size_t>(i) * 6) > 0.0) ==
                     (t.labels[static_cast<std::size_t>(i)] == 1)
                 ? 1
                 : 0;
  }
  EXPECT_EQ(right, 400);

  // The same data gives the same stumps; an ignored input is never split,
  // and a sample of weight 0 takes no part.
  const StumpModel again = boostStumps(x, 400, 6, t.labels, weights, {}, options);
  ASSERT_EQ(again.stumps.size(), model.stumps.size());
  for (std::size_t k = 0; k < model.stumps.size(); ++k) {
    EXPECT_EQ(again.stumps[k].input, model.stumps[k].input);
    EXPECT_EQ(again.stumps[k].cut, model.stumps[k].cut);
    EXPECT_EQ(again.stumps[k].above, model.stumps[k].above);
  }
  const StumpModel blind = boostStumps(x, 400, 6, t.labels, weights, {0, 0, 1, 0, 0, 0}, options);
  for (const Stump& s : blind.stumps) EXPECT_NE(s.input, 2);
  std::vector<double> half(weights);
  for (std::size_t i = 200; i < 400; ++i) half[i] = 0.0;
  std::vector<int64_t> changed(x);
  for (std::size_t i = 200; i < 400; ++i) changed[i * 6 + 2] = 0;  // would move the low edge if it counted
  const StumpModel first = boostStumps(x, 400, 6, t.labels, half, {}, options);
  const StumpModel same = boostStumps(changed, 400, 6, t.labels, half, {}, options);
  ASSERT_EQ(first.stumps.size(), same.stumps.size());
  for (std::size_t k = 0; k < first.stumps.size(); ++k) EXPECT_EQ(first.stumps[k].cut, same.stumps[k].cut);

  // One class alone: nothing to learn.
  std::vector<int32_t> allLive(400, 1);
  EXPECT_TRUE(boostStumps(x, 400, 6, allLive, weights, {}, options).stumps.empty());
}

TEST_F(StumpBoostingTest, StepUnitsJoinTheNetworkAndScoreAsItsFloatForm) {
  const model::FeatureTable train = bandTable(400, 7);
  const model::FeatureTable test = bandTable(400, 8);
  MlpTrainingOptions options;
  options.hidden = 2;
  options.epochs = 30;
  options.members = 2;
  auto networks = trainMlpModel(train, options);
  ASSERT_TRUE(networks) << base::takeErrorMessage();
  options.stumps = 60;
  MlpTrainingReport report;
  auto joined = trainMlpModel(train, options, &report);
  ASSERT_TRUE(joined) << base::takeErrorMessage();

  // The networks' units come first, unchanged; step units follow, at most one per stump.
  ASSERT_GT(joined->hidden, 4);
  EXPECT_LE(joined->hidden, 4 + 60);
  const auto units = static_cast<std::size_t>(joined->hidden);
  for (std::size_t h = 0; h < 4; ++h) {
    EXPECT_EQ(joined->weights1[h], networks->weights1[h]);
    EXPECT_NEAR(joined->weights2[h + 1], networks->weights2[h + 1] / 2.0, 1.0) << "half the output weight";
  }
  // A step unit reads one input, at 2000 x the step slope; its bias puts the
  // cut half a step from every integer input.
  for (std::size_t h = 4; h < units; ++h) {
    int32_t reads = 0;
    for (std::size_t j = 0; j < 6; ++j) {
      const int32_t w = joined->weights1[(j + 1) * units + h];
      if (w == 0) continue;
      ++reads;
      EXPECT_EQ(w, 2000 * kStumpSlope);
    }
    EXPECT_EQ(reads, 1) << "unit " << h;
    EXPECT_EQ((joined->weights1[h] + kStumpSlope / 2) % kStumpSlope, 0) << "unit " << h;
  }
  // The integer model scores as its float form, and the steps follow the
  // band where two smooth units per network do not.
  EXPECT_LE(report.maxScoreDifference, 3);
  EXPECT_GE(report.agreement, 0.99);
  EXPECT_GE(accuracy(test, *joined), 0.95);
  EXPECT_GT(accuracy(test, *joined), accuracy(test, *networks) + 0.05);

  // Too many units in all is refused.
  options.stumps = 65536 - 3;
  EXPECT_EQ(trainMlpModel(train, options), nullptr);
  EXPECT_EQ(base::currentError(), base::kBadArgument);
  base::clearError();
  options.stumps = -1;
  EXPECT_EQ(trainMlpModel(train, options), nullptr);
  EXPECT_EQ(base::currentError(), base::kBadArgument);
}

}  // namespace
}  // namespace ridgekit::scoring
