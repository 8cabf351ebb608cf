/*
 * Exercises the SVM scorer: training it from a feature table, mapping raw libsvm decision values
 * onto the 0 to 1000 score scale, and refusing bad tables or mismatched feature counts. Every test
 * runs with a clean error registry, so a check on currentError sees only what the test itself
 * raised. scoreAll fills the result with -1 before scoring, so an entry the scorer never writes
 * still shows -1. liveMargin summarises how far apart the two classes score.
 */
#include "scoring/svm_scorer.h"

#include <gtest/gtest.h>

#include "base/error_registry.h"
#include "support/synthetic_tables.h"

namespace ridgekit::scoring {
namespace {

class SvmScorerTest : public ::testing::Test {
 protected:
  void SetUp() override { base::clearError(); }
  void TearDown() override { base::clearError(); }

  static std::vector<int32_t> scoreAll(model::FeatureTable& t, const model::SvmScorer& s) {
    // Pre-filled with -1, so a refused call that writes nothing can be told apart from a real
    // score.
    std::vector<int32_t> scores(static_cast<std::size_t>(t.samples), -1);
    svmScore(t, s, scores.data());
    return scores;
  }
  // Mean score of live samples minus that of artificial ones.
  static double liveMargin(const model::FeatureTable& t, const std::vector<int32_t>& scores) {
    double sum[2] = {0, 0};
    int n[2] = {0, 0};
    for (std::size_t i = 0; i < scores.size(); ++i) {
      // The labels index the sums directly, which relies on every label being 0 or 1.
      sum[t.labels[i]] += scores[i];
      ++n[t.labels[i]];
    }
    return sum[1] / n[1] - sum[0] / n[0];
  }
};

TEST(RoundToIntTest, HalvesAwayFromZero) {
  struct Case {
    double x;
    int32_t r;
  };
  // Halves round away from zero in both directions: 2.5 gives 3 and -1.5 gives -2, where
  // round-half-to-even would give 2 and -2.
  const Case cases[] = {{0.0, 0}, {0.49, 0}, {0.5, 1}, {2.5, 3}, {-0.5, -1}, {-1.49, -1}, {-1.5, -2}, {999.6, 1000}};
  for (const Case& c : cases) EXPECT_EQ(roundToInt(c.x), c.r) << c.x;
}

TEST_F(SvmScorerTest, TrainedScorerSeparatesTheClassesWhicheverLabelComesFirst) {
  // Runs training twice, once with the first sample live and once with it artificial, so the score
  // direction cannot depend on which class libsvm sees first.
  for (int32_t firstLabel : {1, 0}) {
    SCOPED_TRACE(firstLabel);
    model::FeatureTable t = testsupport::makeTable(12, 120, 5, 500, firstLabel);
    auto scorer = trainSvmScorer(t, defaultSvmParameters());
    ASSERT_TRUE(scorer);
    EXPECT_EQ(scorer->model->free_sv, 1) << "the scorer owns its support vectors";
    // Training leaves no scaled copy in the caller's table.
    EXPECT_TRUE(t.scaled.empty());
    EXPECT_LE(scorer->decisionMin, scorer->decisionMean);
    EXPECT_LE(scorer->decisionMean, scorer->decisionMax);
    EXPECT_GT(scorer->decisionSpread, 0.0);
    model::FeatureTable test = testsupport::makeTable(12, 60, 99, 500, 1);
    const std::vector<int32_t> scores = scoreAll(test, *scorer);
    int correct = 0;
    for (std::size_t i = 0; i < scores.size(); ++i) {
      ASSERT_GE(scores[i], 0);
      ASSERT_LE(scores[i], 1000);
      // 500 is the cut between artificial and live; 54 right answers out of 60 test samples is the
      // 90 % checked below.
      correct += (scores[i] >= 500) == (test.labels[i] == 1);
    }
    EXPECT_GT(liveMargin(test, scores), 200.0);
    EXPECT_GE(correct, 54) << "at least 90 % on held-out samples";
  }
}

TEST_F(SvmScorerTest, DecisionAtTheMeanScoresTheOffset) {
  model::FeatureTable t = testsupport::makeTable(6, 40, 7);
  auto scorer = trainSvmScorer(t, defaultSvmParameters());
  ASSERT_TRUE(scorer);
  // The copy is cut down to its first sample: with 6 features, its first 6 values are that
  // sample's row.
  model::FeatureTable one = t;
  one.samples = 1;
  one.values.resize(6);
  one.labels.resize(1);
  // Make the mean equal to this sample's raw decision value.
  std::vector<svm_node> nodes(7);
  for (std::size_t j = 0; j < 6; ++j) {
    const double lo = scorer->featureMin[j];
    const double range = scorer->featureMax[j] - lo;
    // Scales each feature to 0..1 by the scorer's stored minimum and maximum, mapping a zero range
    // to 0, so that the decision value computed here matches the one the scorer computes itself.
    nodes[j] = {static_cast<int>(j), range == 0 ? 0.0 : (one.values[j] - lo) / range};
  }
  // Index -1 ends a libsvm node list.
  nodes[6] = {-1, 0.0};
  double d[1];
  svm_predict_values(scorer->model.get(), nodes.data(), d);
  // Setting the stored mean to this sample's own decision value puts the sample exactly at the
  // mean.
  scorer->decisionMean = d[0];
  EXPECT_EQ(scoreAll(one, *scorer)[0], roundToInt(scoreOffset));
}

TEST_F(SvmScorerTest, ZeroSpreadScoresTheMidpointInsteadOfDividingByZero) {
  model::FeatureTable t = testsupport::makeTable(6, 40, 8);
  auto scorer = trainSvmScorer(t, defaultSvmParameters());
  ASSERT_TRUE(scorer);
  // With a spread of 0 every sample scores 500 and no error is raised, instead of the score being
  // divided by zero.
  scorer->decisionSpread = 0.0;
  for (int32_t s : scoreAll(t, *scorer)) EXPECT_EQ(s, 500);
  EXPECT_EQ(base::currentError(), 0);
}

TEST_F(SvmScorerTest, FeatureCountMismatchIsRefused) {
  model::FeatureTable t = testsupport::makeTable(6, 40, 9);
  auto scorer = trainSvmScorer(t, defaultSvmParameters());
  ASSERT_TRUE(scorer);
  model::FeatureTable other = testsupport::makeTable(5, 4, 1);
  // The 5-feature table is refused before any scoring, so the first entry keeps its -1.
  const std::vector<int32_t> scores = scoreAll(other, *scorer);
  EXPECT_EQ(base::currentError(), base::kModelMismatch);
  EXPECT_EQ(base::takeErrorMessage(), "the model needs 6 features but the feature table has 5");
  EXPECT_EQ(scores[0], -1);
}

TEST_F(SvmScorerTest, UnusableTrainingTablesAreRefused) {
  struct Case {
    const char* what;
    void (*spoil)(model::FeatureTable&);
  };
  // Each case spoils a valid 4-feature, 10-sample table in one way; each must be refused with
  // kBadArgument and leave no scorer behind.
  const Case cases[] = {
      {"one class only", [](model::FeatureTable& t) { std::fill(t.labels.begin(), t.labels.end(), 1); }},
      {"label 2", [](model::FeatureTable& t) { t.labels[3] = 2; }},
      {"labels missing", [](model::FeatureTable& t) { t.labels.clear(); }},
      {"values short", [](model::FeatureTable& t) { t.values.pop_back(); }},
  };
  for (const Case& c : cases) {
    model::FeatureTable t = testsupport::makeTable(4, 10, 3);
    c.spoil(t);
    EXPECT_EQ(trainSvmScorer(t, defaultSvmParameters()), nullptr) << c.what;
    EXPECT_EQ(base::currentError(), base::kBadArgument) << c.what;
    base::clearError();
  }
}

TEST_F(SvmScorerTest, DefaultParametersAreValidForLibsvm) {
  const svm_parameter p = defaultSvmParameters();
  EXPECT_EQ(p.svm_type, C_SVC);
  EXPECT_EQ(p.kernel_type, RBF);
  EXPECT_DOUBLE_EQ(p.nu, roundOffset);
  model::FeatureTable t = testsupport::makeTable(4, 10, 3);
  // Every sample is an empty vector made only of the -1 terminator; svm_check_parameter needs the
  // labels and the parameters, not the feature values.
  std::vector<svm_node> nodes(10 * 5, svm_node{-1, 0});
  std::vector<svm_node*> x(10);
  std::vector<double> y(10);
  for (int i = 0; i < 10; ++i) {
    x[static_cast<std::size_t>(i)] = nodes.data() + 5 * i;
    y[static_cast<std::size_t>(i)] = t.labels[static_cast<std::size_t>(i)];
  }
  svm_problem prob{10, y.data(), x.data()};
  // libsvm returns a null message when it accepts the parameters for this problem.
  EXPECT_EQ(svm_check_parameter(&prob, &p), nullptr);
}

}  // namespace
}  // namespace ridgekit::scoring
