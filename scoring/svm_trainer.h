// Trains the SVM scorer with C and gamma chosen by a small grid search,
// each candidate judged by stratified k-fold cross-validation.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "model/feature_table.h"
#include "scoring/input_scaling.h"
#include "scoring/svm_scorer.h"

namespace ridgekit::scoring {

struct SvmGridOptions {
  // C candidates: a factor of 4 apart, from soft (0.5) to hard (128) margins.
  std::vector<double> costs = {0.5, 2.0, 8.0, 32.0, 128.0};
  // gamma candidates as multiples of 1 / features (the default width).
  std::vector<double> gammaFactors = {0.25, 1.0, 4.0};
  int32_t folds = 5;
  // The fold of every sample (0..folds-1), for instance grouped folds; empty:
  // samples are dealt to the folds in order within each class.
  std::vector<int32_t> foldOf;
  // Samples whose held-out decisions count in the figures (empty: all); the
  // others (augmented copies, say) only ever train.
  std::vector<uint8_t> evaluated;
  // How the feature ranges are chosen (from the training samples).
  InputScaling scaling = InputScaling::kRange;
  // Features the scorer ignores (one flag per feature, or empty for none):
  // their ranges are empty, so every sample's scaled input there is 0.
  std::vector<uint8_t> ignoredFeatures;
  // Each class weighs the same in training (C scaled per class by the inverse
  // of its share) and the scores cross 500 at the mean of the two classes'
  // mean decision values, in the grid's folds as in the final scorer.
  bool balanceClasses = false;
};

struct SvmGridPoint {
  double cost = 0.0;
  double gamma = 0.0;
  double balancedAccuracy = 0.0;  // mean of the two classes' cross-validated accuracies
};

struct SvmGridResult {
  std::vector<SvmGridPoint> tried;  // in grid order
  SvmGridPoint best;                // the first point with the highest balanced accuracy
};

// Called after each grid point with (points done, points in all).
using GridProgress = std::function<void(int32_t, int32_t)>;

// Cross-validates every (C, gamma) pair on the labelled table. Unless given,
// folds are assigned in order within each class, so every fold holds both
// classes and the result is the same on every run. Raises code 25 and
// returns false for an unusable table or grid (fewer samples of a class than
// folds, or given folds that leave a training part without a class).
bool svmGridSearch(const model::FeatureTable& table, const svm_parameter& base, const SvmGridOptions& options,
                   SvmGridResult& result, const GridProgress& progress = nullptr);

// Grid search, then trainSvmScorer on the whole table with the best C and
// gamma, the options' scaling and class balance.
std::unique_ptr<model::SvmScorer> trainSvmScorerWithGridSearch(model::FeatureTable& table,
                                                               const SvmGridOptions& options,
                                                               SvmGridResult* result = nullptr,
                                                               const GridProgress& progress = nullptr);

}  // namespace ridgekit::scoring
