/*
 * Trains both model kinds on synthetic feature tables from testsupport and checks them on
 * separately generated test tables. For the MLP it checks the training report comparing the float
 * network with its quantised form, the progress callback, and that retraining gives identical
 * weights. For the SVM it checks that grid search over cost and gamma keeps the best
 * cross-validated point and trains the final scorer with it. Unusable input must be refused with
 * kBadArgument.
 */
#include <gtest/gtest.h>

#include "base/error_registry.h"
#include "scoring/mlp_trainer.h"
#include "scoring/svm_trainer.h"
#include "support/synthetic_tables.h"

namespace ridgekit::scoring {
namespace {

class ModelTrainersTest : public ::testing::Test {
 protected:
  void SetUp() override { base::clearError(); }
  void TearDown() override { base::clearError(); }
};

TEST_F(ModelTrainersTest, QuantisedMlpScoresLikeItsFloatNetwork) {
  model::FeatureTable train = testsupport::makeTable(10, 240, 101, 700);
  MlpTrainingOptions options;
  options.hidden = 6;
  options.epochs = 60;
  MlpTrainingReport report;
  int32_t lastEpoch = 0;
  // The callback receives (epochs done, total); every call must report 60 as the total, and the
  // last must report 60 done.
  auto mlp = trainMlpModel(train, options, &report, [&](int32_t done, int32_t all) {
    EXPECT_EQ(all, 60);
    lastEpoch = done;
  });
  ASSERT_TRUE(mlp) << base::takeErrorMessage();
  EXPECT_EQ(lastEpoch, 60);
  EXPECT_EQ(mlp->inputs, 10);
  EXPECT_EQ(mlp->outputs, 1);
  // The report compares the float network with the quantised one: their accuracies, how often they
  // agree, and the largest score gap between them.
  EXPECT_GE(report.floatAccuracy, 0.93);
  EXPECT_GE(report.integerAccuracy, 0.93);
  EXPECT_GE(report.agreement, 0.98);
  EXPECT_LE(report.maxScoreDifference, 3) << "quantisation moves scores by a few points at most";
  // A table made with different arguments, so accuracy is measured on samples unseen in training;
  // scores holds one entry per sample.
  model::FeatureTable test = testsupport::makeTable(10, 100, 202, 700);
  std::vector<int32_t> scores(100);
  mlpScore(test, *mlp, scores.data());
  EXPECT_GE(testsupport::labelAccuracy(scores, test), 0.9);

  // The same seed gives the same model.
  auto again = trainMlpModel(train, options);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->weights1, mlp->weights1);
  EXPECT_EQ(again->weights2, mlp->weights2);
}

TEST_F(ModelTrainersTest, MlpTrainerRefusesUnusableInput) {
  // A table whose labels are all 0 is refused; the error is cleared so the no-hidden-unit check
  // that follows sees only its own error.
  model::FeatureTable oneClass = testsupport::makeTable(4, 20, 3);
  std::fill(oneClass.labels.begin(), oneClass.labels.end(), 0);
  EXPECT_EQ(trainMlpModel(oneClass, MlpTrainingOptions()), nullptr);
  EXPECT_EQ(base::currentError(), base::kBadArgument);
  base::clearError();
  MlpTrainingOptions noHidden;
  noHidden.hidden = 0;
  EXPECT_EQ(trainMlpModel(testsupport::makeTable(4, 20, 3), noHidden), nullptr);
  EXPECT_EQ(base::currentError(), base::kBadArgument);
}

TEST_F(ModelTrainersTest, GridSearchPicksTheBestCrossValidatedPointAndTrainsWithIt) {
  model::FeatureTable train = testsupport::makeTable(8, 100, 303, 600);
  SvmGridOptions options;
  options.costs = {0.5, 8.0};
  options.gammaFactors = {0.25, 4.0};
  options.folds = 4;
  SvmGridResult result;
  int32_t points = 0;
  // 2 costs x 2 gamma factors give 4 grid points, so the last progress count is 4 and four points
  // are recorded.
  auto scorer = trainSvmScorerWithGridSearch(train, options, &result, [&](int32_t done, int32_t) { points = done; });
  ASSERT_TRUE(scorer) << base::takeErrorMessage();
  EXPECT_EQ(points, 4);
  ASSERT_EQ(result.tried.size(), 4u);
  for (const SvmGridPoint& p : result.tried) EXPECT_LE(p.balancedAccuracy, result.best.balancedAccuracy);
  EXPECT_GE(result.best.balancedAccuracy, 0.85);
  // The final model carries the winning cost and the resulting gamma, not the gamma factor.
  EXPECT_DOUBLE_EQ(scorer->model->param.C, result.best.cost);
  EXPECT_DOUBLE_EQ(scorer->model->param.gamma, result.best.gamma);
  model::FeatureTable test = testsupport::makeTable(8, 80, 404, 600);
  std::vector<int32_t> scores(80);
  svmScore(test, *scorer, scores.data());
  EXPECT_GE(testsupport::labelAccuracy(scores, test), 0.85);

  SvmGridResult again;
  // Running the grid search alone must reach the same best balanced accuracy, because the folds do
  // not vary between runs.
  ASSERT_TRUE(svmGridSearch(train, defaultSvmParameters(), options, again));
  EXPECT_EQ(again.best.balancedAccuracy, result.best.balancedAccuracy) << "folds are deterministic";
}

TEST_F(ModelTrainersTest, GridSearchNeedsEnoughSamplesPerClass) {
  // Only 6 samples, too few to cross-validate each class with the default grid options, so the
  // search fails with kBadArgument.
  model::FeatureTable small = testsupport::makeTable(4, 6, 5);
  SvmGridResult result;
  EXPECT_FALSE(svmGridSearch(small, defaultSvmParameters(), SvmGridOptions(), result));
  EXPECT_EQ(base::currentError(), base::kBadArgument);
}

}  // namespace
}  // namespace ridgekit::scoring
