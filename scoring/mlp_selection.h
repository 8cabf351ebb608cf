// Choosing the MLP's hidden size, weight decay and training length by
// cross-validation on given (grouped) folds, then training the chosen
// network on all samples.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "model/feature_table.h"
#include "scoring/mlp_scorer.h"
#include "scoring/mlp_trainer.h"

namespace ridgekit::scoring {

struct MlpSelectionOptions {
  std::vector<int32_t> hiddenCandidates = {4, 8, 16};
  std::vector<double> decayCandidates = {1e-3, 1e-2};
  int32_t folds = 5;
  std::vector<int32_t> foldOf;     // the fold of every sample, 0..folds-1 (required)
  std::vector<uint8_t> evaluated;  // samples that count in the held-out figures (empty: all)
  int32_t patience = 30;           // epochs without a better held-out loss before a fold stops
  int32_t members = 1;             // networks joined in the final model (candidates train singly)
  MlpTrainingOptions base;         // epochs (the most a fold runs), step, batch, seed, scaling, weights
};

struct MlpCandidate {
  int32_t hidden = 0;
  double decay = 0.0;
  double loss = 0.0;              // mean over the folds of the best held-out loss
  double balancedAccuracy = 0.0;  // of the integer models' held-out scores at 500
  int32_t epochs = 0;             // median over the folds of the best epoch
};

struct MlpSelectionResult {
  std::vector<MlpCandidate> tried;  // in candidate order
  MlpCandidate best;                // the first with the lowest loss
  MlpTrainingReport report;         // of the final training on all samples
};

// Called after each (candidate, fold) with (done, in all).
using SelectionProgress = std::function<void(int32_t, int32_t)>;

// Cross-validates every candidate, then trains the best on all samples for
// its median epoch count. Raises code 25 for unusable options and returns
// nullptr (the trainer's own refusals pass through).
std::unique_ptr<model::MlpModel> trainMlpWithSelection(const model::FeatureTable& table,
                                                       const MlpSelectionOptions& options,
                                                       MlpSelectionResult* result = nullptr,
                                                       const SelectionProgress& progress = nullptr);

}  // namespace ridgekit::scoring
