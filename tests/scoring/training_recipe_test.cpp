// The training that generalises: standardised input ranges, early stopping,
// sample weights, the MLP's choices and the SVM's grid on grouped folds, and
// balanced classes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/error_registry.h"
#include "scoring/feature_families.h"
#include "scoring/grouped_folds.h"
#include "scoring/input_scaling.h"
#include "scoring/mlp_selection.h"
#include "scoring/mlp_trainer.h"
#include "scoring/model_training.h"
#include "scoring/svm_trainer.h"
#include "support/synthetic_tables.h"

namespace ridgekit::scoring {
namespace {

class TrainingRecipeTest : public ::testing::Test {
 protected:
  void SetUp() override { base::clearError(); }
  void TearDown() override { base::clearError(); }
};

TEST_F(TrainingRecipeTest, InputRangesSpanTheRangeOrTwoStandardDeviations) {
  model::FeatureTable t;
  t.features = 3;
  t.samples = 100;
  for (int32_t i = 0; i < 100; ++i) {
    // A column 0..9 ten times, a column with one far outlier, and a constant column.
    t.values.insert(t.values.end(), {i % 10, i == 99 ? 1000 : 10 + (i % 2), 7});
  }
  std::vector<int32_t> lo, hi;
  inputRanges(t, InputScaling::kRange, {}, lo, hi);
  EXPECT_EQ(lo, (std::vector<int32_t>{0, 10, 7}));
  EXPECT_EQ(hi, (std::vector<int32_t>{9, 1000, 7}));
  inputRanges(t, InputScaling::kStandard, {}, lo, hi);
  // Column 0: mean 4.5 rounds to 5; squares about 5 sum to 850, / 100 = 8, root 2.
  EXPECT_EQ(lo[0], 1);
  // One standard deviation of 2 on each side would give 3 to 7. The bounds 1 and 9 are two
  // deviations either side of the rounded mean of 5.
  EXPECT_EQ(hi[0], 9);
  // The outlier widens the standard range far less than the full range.
  EXPECT_LT(hi[1] - lo[1], 500);
  EXPECT_EQ(lo[2], hi[2]) << "a constant feature stays ignored";
  // Only the flagged samples count.
  std::vector<uint8_t> use(100, 1);
  use[99] = 0;
  // A use flag of 0 drops sample 99, so column 1's maximum falls from 1000 to 11.
  inputRanges(t, InputScaling::kRange, use, lo, hi);
  EXPECT_EQ(hi, (std::vector<int32_t>{9, 11, 7}));
  // An ignored feature gets an empty range at 0, whatever its values.
  for (InputScaling scaling : {InputScaling::kRange, InputScaling::kStandard}) {
    // The last argument marks feature 0 as ignored with a 1, so only that feature gets the empty
    // range at 0.
    inputRanges(t, scaling, {}, lo, hi, {1, 0, 0});
    EXPECT_EQ(lo[0], 0);
    EXPECT_EQ(hi[0], 0);
    EXPECT_LT(lo[1], hi[1]) << "the others keep their ranges";
  }
}

TEST_F(TrainingRecipeTest, FeatureFamiliesByName) {
  // The families tile the vector in order.
  int32_t next = 0;
  // Each family must start where the previous one ended, and the last must end at kFeatureCount,
  // leaving no gap or overlap.
  for (const FeatureFamily& f : featureFamilies()) {
    EXPECT_EQ(f.first, next) << f.name;
    next = f.first + f.count;
  }
  EXPECT_EQ(next, model::kFeatureCount);

  std::vector<uint8_t> mask;
  std::string error;
  ASSERT_TRUE(featureMaskFromFamilies("none", mask, error)) << error;
  // "none" gives an empty mask rather than a mask of zeros.
  EXPECT_TRUE(mask.empty());
  ASSERT_TRUE(featureMaskFromFamilies(kToneFamilies, mask, error)) << error;
  ASSERT_EQ(mask.size(), static_cast<std::size_t>(model::kFeatureCount));
  // The tone families cover entries 0 to 91 and nothing else.
  for (std::size_t j = 0; j < mask.size(); ++j) EXPECT_EQ(mask[j], j < 92 ? 1 : 0) << "entry " << j;
  // Entries 91 and 112 are clear while 92, 111 and 253 are set, which fixes where the two named
  // families begin and end.
  ASSERT_TRUE(featureMaskFromFamilies("filter-signs,spots", mask, error)) << error;
  EXPECT_EQ(mask[91], 0);
  EXPECT_EQ(mask[92], 1);
  EXPECT_EQ(mask[111], 1);
  EXPECT_EQ(mask[112], 0);
  EXPECT_EQ(mask[253], 1);

  struct Case {
    std::string list;
    std::string mentions;
  };
  // An empty name, a trailing comma, an unknown name, a duplicate, and a list naming all seven
  // families are each refused, with messages containing the quoted parts.
  const Case refused[] = {
      {"", "unknown feature family ''"},
      {"spots,", "unknown feature family ''"},
      {"grey-histogram,histogram", "unknown feature family 'histogram' (known: grey-histogram,"},
      {"spots,spots", "'spots' named twice"},
      {"grey-histogram,dark-profile,bright-profile,spots,patterns-1,patterns-2,filter-signs", "every feature family"},
  };
  for (const Case& c : refused) {
    error.clear();
    EXPECT_FALSE(featureMaskFromFamilies(c.list, mask, error)) << c.list;
    EXPECT_NE(error.find(c.mentions), std::string::npos) << c.list << ": " << error;
  }
}

TEST_F(TrainingRecipeTest, BothModelsLeaveIgnoredFeaturesOut) {
  // Features 0..4 tell the classes apart; 0..2 are ignored, so 3 and 4 must do.
  model::FeatureTable table = testsupport::makeTable(10, 160, 23, 600);
  // A 1 marks a feature as ignored, the same convention the inputRanges mask uses above.
  const std::vector<uint8_t> ignored = {1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
  ModelTrainingRequest request;
  request.mlpOptions.hidden = 4;
  request.mlpOptions.epochs = 40;
  request.mlpOptions.members = 2;
  request.mlpOptions.scaling = InputScaling::kStandard;
  request.mlpOptions.ignoredFeatures = ignored;
  request.gridOptions.costs = {2.0};
  request.gridOptions.gammaFactors = {1.0};
  request.gridOptions.scaling = InputScaling::kStandard;
  request.gridOptions.balanceClasses = true;
  request.gridOptions.ignoredFeatures = ignored;
  TrainedModels trained;
  ASSERT_TRUE(trainModels(table, request, trained)) << base::takeErrorMessage();
  const model::MlpModel& mlp = *trained.mlp;
  const model::SvmScorer& svm = *trained.svm;
  for (std::size_t j = 0; j < 3; ++j) {
    EXPECT_EQ(mlp.inputMin[j], mlp.inputMax[j]) << "feature " << j;
    EXPECT_EQ(svm.featureMin[j], svm.featureMax[j]) << "feature " << j;
    // weights1 holds the biases in row 0 and input j in row j + 1, one column per hidden unit, so
    // each ignored input's row must be all zero.
    for (std::size_t h = 0; h < static_cast<std::size_t>(mlp.hidden); ++h)
      EXPECT_EQ(mlp.weights1[(j + 1) * static_cast<std::size_t>(mlp.hidden) + h], 0) << "feature " << j;
  }
  EXPECT_LT(svm.featureMin[3], svm.featureMax[3]);

  // Wild values in the ignored features change no score, and the rest still
  // tells most samples apart.
  model::FeatureTable wild = table;
  for (int32_t i = 0; i < wild.samples; ++i) {
    // Values of alternating sign, 100000 and larger; for example, sample 1 feature 2 becomes
    // 102931, far outside anything seen in training.
    for (int32_t j = 0; j < 3; ++j) wild.row(i)[j] = (i % 2 == 0 ? -1 : 1) * (100000 + 977 * i * (j + 1));
  }
  const auto n = static_cast<std::size_t>(table.samples);
  std::vector<int32_t> mlpScores(n), mlpWild(n), svmScores(n), svmWild(n);
  mlpScore(table, mlp, mlpScores.data());
  mlpScore(wild, mlp, mlpWild.data());
  svmScore(table, svm, svmScores.data());
  svmScore(wild, svm, svmWild.data());
  EXPECT_EQ(mlpScores, mlpWild);
  EXPECT_EQ(svmScores, svmWild);
  int32_t right[2] = {0, 0};
  for (std::size_t i = 0; i < n; ++i) {
    const bool live = table.labels[i] == 1;
    right[0] += (mlpScores[i] >= 500) == live ? 1 : 0;
    right[1] += (svmScores[i] >= 500) == live ? 1 : 0;
  }
  // For 160 samples, 7/10 is 112 right answers for each model.
  EXPECT_GE(right[0], table.samples * 7 / 10);
  EXPECT_GE(right[1], table.samples * 7 / 10);

  // A mask of the wrong length is refused by both trainers.
  request.mlpOptions.ignoredFeatures = {1, 0};
  EXPECT_EQ(trainMlpModel(table, request.mlpOptions), nullptr);
  EXPECT_EQ(base::currentError(), base::kBadArgument);
  base::clearError();
  request.gridOptions.ignoredFeatures = {1, 0};
  EXPECT_EQ(trainSvmScorerWithGridSearch(table, request.gridOptions), nullptr);
  EXPECT_EQ(base::currentError(), base::kBadArgument);
}

TEST_F(TrainingRecipeTest, EarlyStoppingKeepsTheBestEpochsWeights) {
  model::FeatureTable table = testsupport::makeTable(12, 160, 11, 150);
  MlpTrainingOptions options;
  options.hidden = 5;
  options.epochs = 80;
  options.patience = 10;
  options.scaling = InputScaling::kStandard;
  options.validation.assign(160, kTrain);
  // Every fourth sample is marked for validation, 40 of the 160.
  for (std::size_t i = 0; i < 160; i += 4) options.validation[i] = kValidate;
  MlpTrainingReport report;
  int32_t epochsRun = 0;
  // The progress callback's first argument is the number of epochs done; its last value shows
  // where training stopped.
  auto stopped = trainMlpModel(table, options, &report, [&](int32_t done, int32_t) { epochsRun = done; });
  ASSERT_TRUE(stopped) << base::takeErrorMessage();
  ASSERT_GE(report.bestEpoch, 1);
  EXPECT_LE(epochsRun, report.bestEpoch + 10) << "stops `patience` epochs after the best";
  EXPECT_GT(report.validationLoss, 0.0);

  // Training the same samples for exactly the best epoch's count gives the
  // kept weights: the validation samples take no part in the training itself.
  MlpTrainingOptions exact = options;
  // Retrains for exactly the best epoch with patience 0, and with the validation samples left out
  // rather than used for validation. Equal weights then show that the validation samples never fed
  // the weight updates.
  exact.epochs = report.bestEpoch;
  exact.patience = 0;
  for (uint8_t& role : exact.validation) {
    if (role == kValidate) role = kLeaveOut;
  }
  auto again = trainMlpModel(table, exact);
  ASSERT_TRUE(again) << base::takeErrorMessage();
  EXPECT_EQ(again->weights1, stopped->weights1);
  EXPECT_EQ(again->weights2, stopped->weights2);
  EXPECT_EQ(again->inputMin, stopped->inputMin) << "ranges come from the training samples alone";
}

TEST_F(TrainingRecipeTest, UnitSampleWeightsChangeNothing) {
  model::FeatureTable table = testsupport::makeTable(8, 90, 5);
  MlpTrainingOptions options;
  options.hidden = 4;
  options.epochs = 15;
  auto plain = trainMlpModel(table, options);
  // Weights of 1.0 for all 90 samples must give exactly the same integer weights as giving no
  // weights at all.
  options.sampleWeights.assign(90, 1.0);
  auto weighted = trainMlpModel(table, options);
  ASSERT_TRUE(plain && weighted) << base::takeErrorMessage();
  EXPECT_EQ(plain->weights1, weighted->weights1);
  EXPECT_EQ(plain->weights2, weighted->weights2);
}

TEST_F(TrainingRecipeTest, MembersJoinIntoOneNetworkThatOutputsTheirMean) {
  model::FeatureTable table = testsupport::makeTable(10, 120, 41, 600);
  MlpTrainingOptions options;
  options.hidden = 3;
  options.epochs = 20;
  options.members = 3;
  auto joined = trainMlpModel(table, options);
  ASSERT_TRUE(joined) << base::takeErrorMessage();
  // Three members of 3 hidden units each are joined side by side into 9 units.
  EXPECT_EQ(joined->hidden, 9);
  // The first member is the single network of the same seed: its units come
  // first, their output weights a third of the single network's.
  options.members = 1;
  auto single = trainMlpModel(table, options);
  ASSERT_TRUE(single);
  for (std::size_t h = 0; h < 3; ++h) {
    EXPECT_EQ(joined->weights1[h], single->weights1[h]) << "bias of unit " << h;
    for (std::size_t j = 0; j < 10; ++j)
      EXPECT_EQ(joined->weights1[(j + 1) * 9 + h], single->weights1[(j + 1) * 3 + h]);
    // Each member's output weight is divided by the member count, so the output is the mean; the
    // tolerance of 1 allows for integer rounding.
    EXPECT_NEAR(joined->weights2[h + 1], single->weights2[h + 1] / 3.0, 1.0) << "output weight of unit " << h;
  }
  // Joined, the three members score the training table at least about as well as one.
  std::vector<int32_t> scores(static_cast<std::size_t>(table.samples));
  mlpScore(table, *joined, scores.data());
  EXPECT_GE(testsupport::labelAccuracy(scores, table), 0.8);
  // A member count of 0 is refused with kBadArgument.
  options.members = 0;
  EXPECT_EQ(trainMlpModel(table, options), nullptr);
  EXPECT_EQ(base::currentError(), base::kBadArgument);
}

// Groups of five identical samples whose labels have nothing to do with
// their features: a model can only recognise samples it has seen. Folds that
// split groups let it do that; grouped folds show it knows nothing.
model::FeatureTable memorisable(std::vector<int32_t>& groups) {
  model::FeatureTable t = testsupport::makeTable(6, 40, 21, 0);
  model::FeatureTable out;
  out.features = 6;
  uint64_t state = 99;
  for (int32_t g = 0; g < 40; ++g) {
    // Labels come from their own random state and are drawn once per group, so all five copies of
    // a sample share a label that its features do not predict.
    const int32_t label = static_cast<int32_t>(testsupport::nextTestRandom(state) % 2);
    for (int k = 0; k < 5; ++k) {
      out.values.insert(out.values.end(), t.row(g), t.row(g) + 6);
      out.labels.push_back(label);
      groups.push_back(g);
    }
  }
  // 40 groups of 5 give 200 samples.
  out.samples = static_cast<int32_t>(out.labels.size());
  return out;
}

TEST_F(TrainingRecipeTest, GroupedFoldsStopTheSvmGridFromRecognisingSeenSamples) {
  std::vector<int32_t> groups;
  const model::FeatureTable table = memorisable(groups);
  SvmGridOptions options;
  options.costs = {128.0};
  options.gammaFactors = {16.0};
  SvmGridResult leaky, grouped;
  // With no fold assignment given, the search forms its own folds, which split the groups so that
  // copies of the same sample land in training and test alike.
  ASSERT_TRUE(svmGridSearch(table, defaultSvmParameters(), options, leaky)) << base::takeErrorMessage();
  EXPECT_GT(leaky.best.balancedAccuracy, 0.95) << "split groups: every test sample has a twin in training";
  // assignGroupedFolds fills options.foldOf so that every group stays inside one fold; the second
  // search reuses the same options with those folds.
  ASSERT_TRUE(assignGroupedFolds(table.labels, groups, 5, 0, options.foldOf)) << base::takeErrorMessage();
  ASSERT_TRUE(svmGridSearch(table, defaultSvmParameters(), options, grouped)) << base::takeErrorMessage();
  EXPECT_LT(grouped.best.balancedAccuracy, 0.7) << "grouped: nothing to recognise";
}

TEST_F(TrainingRecipeTest, MlpChoicesUseGroupedFoldsAndTheWinnerIsTrainedOnEverything) {
  std::vector<int32_t> groups;
  model::FeatureTable memo = memorisable(groups);
  MlpSelectionOptions options;
  options.hiddenCandidates = {3, 6};
  options.decayCandidates = {1e-3};
  options.base.epochs = 60;
  options.base.scaling = InputScaling::kStandard;
  options.patience = 15;
  ASSERT_TRUE(assignGroupedFolds(memo.labels, groups, 5, 0, options.foldOf));
  MlpSelectionResult result;
  int32_t trainings = 0;
  // The callback's last done count shows how many trainings the selection ran for two hidden sizes
  // and one decay.
  auto model = trainMlpWithSelection(memo, options, &result, [&](int32_t done, int32_t) { trainings = done; });
  ASSERT_TRUE(model) << base::takeErrorMessage();
  EXPECT_EQ(trainings, 10);
  ASSERT_EQ(result.tried.size(), 2u);
  // The chosen candidate has the lowest loss of all those tried.
  for (const MlpCandidate& c : result.tried) EXPECT_LE(result.best.loss, c.loss);
  EXPECT_EQ(model->hidden, result.best.hidden);
  EXPECT_LT(result.best.balancedAccuracy, 0.75) << "grouped folds: nothing to recognise";

  // On a learnable table the choice finds it, and the same options give the same model.
  model::FeatureTable table = testsupport::makeTable(10, 150, 31, 500);
  std::vector<int32_t> own(150);
  // Groups of three consecutive samples, 50 groups in all.
  for (int32_t i = 0; i < 150; ++i) own[static_cast<std::size_t>(i)] = i / 3;
  ASSERT_TRUE(assignGroupedFolds(table.labels, own, 5, 0, options.foldOf));
  auto first = trainMlpWithSelection(table, options, &result);
  ASSERT_TRUE(first) << base::takeErrorMessage();
  EXPECT_GT(result.best.balancedAccuracy, 0.8);
  EXPECT_GE(result.best.epochs, 1);
  // A second run with the same options must give identical weights, so selection and final
  // training use no unseeded randomness.
  auto second = trainMlpWithSelection(table, options);
  ASSERT_TRUE(second);
  EXPECT_EQ(first->weights1, second->weights1);
}

TEST_F(TrainingRecipeTest, BalancedSvmPutsTheThresholdBetweenTheClassMeans) {
  // Three live samples to every artificial one.
  model::FeatureTable table = testsupport::makeTable(6, 200, 17, 600);
  model::FeatureTable uneven;
  uneven.features = 6;
  for (int32_t i = 0; i < 200; ++i) {
    // Keeps every live sample but only the artificial ones whose index is a multiple of 3.
    if (table.labels[static_cast<std::size_t>(i)] == 0 && i % 3 != 0) continue;
    uneven.values.insert(uneven.values.end(), table.row(i), table.row(i) + 6);
    uneven.labels.push_back(table.labels[static_cast<std::size_t>(i)]);
  }
  uneven.samples = static_cast<int32_t>(uneven.labels.size());
  SvmGridOptions options;
  options.costs = {2.0};
  options.gammaFactors = {1.0};
  options.scaling = InputScaling::kStandard;
  options.balanceClasses = true;
  auto scorer = trainSvmScorerWithGridSearch(uneven, options);
  ASSERT_TRUE(scorer) << base::takeErrorMessage();
  std::vector<int32_t> lo, hi;
  inputRanges(uneven, InputScaling::kStandard, {}, lo, hi);
  EXPECT_EQ(scorer->featureMin, lo);
  EXPECT_EQ(scorer->featureMax, hi);
  // With nr_weight 0, the stored model keeps no count of class weights from the balanced training.
  EXPECT_EQ(scorer->model->param.nr_weight, 0) << "no pointer to the training's class weights is kept";
  // The stored mean is the mean of the two classes' mean raw decision values.
  double sum[2] = {0.0, 0.0};
  int32_t count[2] = {0, 0};
  for (int32_t i = 0; i < uneven.samples; ++i) {
    std::vector<svm_node> nodes;
    for (int32_t j = 0; j < 6; ++j) {
      // Scales with the standard ranges computed just above, which the checks at 1032 and 1033
      // show are the scorer's own ranges.
      const double range = static_cast<double>(hi[static_cast<std::size_t>(j)]) - lo[static_cast<std::size_t>(j)];
      nodes.push_back({j, range == 0.0 ? 0.0 : (uneven.row(i)[j] - lo[static_cast<std::size_t>(j)]) / range});
    }
    nodes.push_back({-1, 0.0});
    double d = 0.0;
    svm_predict_values(scorer->model.get(), nodes.data(), &d);
    sum[uneven.labels[static_cast<std::size_t>(i)]] += d;
    ++count[uneven.labels[static_cast<std::size_t>(i)]];
  }
  // The mean of the two class means weights both classes equally, whatever the counts; a mean over
  // all samples would lean toward the more numerous live class.
  EXPECT_NEAR(scorer->decisionMean, 0.5 * (sum[0] / count[0] + sum[1] / count[1]), 1e-9);
}

TEST_F(TrainingRecipeTest, TrainModelsRefusesGroupsThatCannotBeFolded) {
  model::FeatureTable table = testsupport::makeTable(6, 20, 3);
  ModelTrainingRequest request;
  request.svm = false;
  request.selectMlp = true;
  request.groups.assign(20, 0);
  for (int32_t i = 0; i < 20; ++i) {
    // Every artificial sample gets group 0 while each live sample gets its own group, so the
    // artificial class has only one group to fold.
    if (table.labels[static_cast<std::size_t>(i)] == 1) request.groups[static_cast<std::size_t>(i)] = i;
  }
  TrainedModels out;
  EXPECT_FALSE(trainModels(table, request, out));
  EXPECT_EQ(base::currentError(), base::kBadArgument);
  EXPECT_NE(base::takeErrorMessage().find("artificial images need at least 2 groups"), std::string::npos);
  // The refusal leaves no MLP in the output.
  EXPECT_FALSE(out.mlp);
}

}  // namespace
}  // namespace ridgekit::scoring
