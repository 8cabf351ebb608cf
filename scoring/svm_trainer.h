// Trains the SVM scorer with C and gamma chosen by a small grid search,
// each candidate judged by stratified k-fold cross-validation.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "model/feature_table.h"
#include "scoring/svm_scorer.h"

namespace ridgekit::scoring {

struct SvmGridOptions {
  // C candidates: a factor of 4 apart, from soft (0.5) to hard (128) margins.
  std::vector<double> costs = {0.5, 2.0, 8.0, 32.0, 128.0};
  // gamma candidates as multiples of 1 / features (the default width).
  std::vector<double> gammaFactors = {0.25, 1.0, 4.0};
  int32_t folds = 5;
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

// Cross-validates every (C, gamma) pair on the labelled table. Folds are
// assigned in order within each class, so every fold holds both classes and
// the result is the same on every run. Raises code 25 and returns false
// for an unusable table or grid (fewer samples of a class than folds).
bool svmGridSearch(const model::FeatureTable& table, const svm_parameter& base, const SvmGridOptions& options,
                   SvmGridResult& result, const GridProgress& progress = nullptr);

// Grid search, then trainSvmScorer on the whole table with the best C and gamma.
std::unique_ptr<model::SvmScorer> trainSvmScorerWithGridSearch(model::FeatureTable& table,
                                                               const SvmGridOptions& options,
                                                               SvmGridResult* result = nullptr,
                                                               const GridProgress& progress = nullptr);

}  // namespace ridgekit::scoring
