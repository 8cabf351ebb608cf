// Trains the integer MLP: a floating-point network of the same shape and
// the same input scaling is trained, then quantised to the integer weights,
// and the quantised model is checked by scoring the training set with the
// integer mlpScore.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "model/feature_table.h"
#include "scoring/mlp_scorer.h"

namespace ridgekit::scoring {

struct MlpTrainingOptions {
  int32_t hidden = 16;         // hidden units
  int32_t epochs = 200;        // passes over the training table
  int32_t batchSize = 32;      // samples per gradient step
  double learningRate = 0.01;  // Adam step size
  double weightDecay = 1e-4;   // L2 penalty on the weights (not the biases)
  uint64_t seed = 1;           // initial weights and sample order
};

struct MlpTrainingReport {
  double floatAccuracy = 0.0;      // training samples the float network puts in their class
  double integerAccuracy = 0.0;    // the same for the quantised model, scored by mlpScore
  double agreement = 0.0;          // samples both put in the same class
  int32_t maxScoreDifference = 0;  // largest |float score - integer score| over the samples
  double finalLoss = 0.0;          // mean weighted cross-entropy of the last epoch
};

// Called after every epoch with (epochs done, epochs in all).
using TrainingProgress = std::function<void(int32_t, int32_t)>;

// Trains on a labelled table (labels 0 and 1, both present) using all its
// features as inputs. Raises code 25 for an unusable table or options and
// returns nullptr; `report` (optional) receives the check of the result.
std::unique_ptr<model::MlpModel> trainMlpModel(const model::FeatureTable& table, const MlpTrainingOptions& options,
                                               MlpTrainingReport* report = nullptr,
                                               const TrainingProgress& progress = nullptr);

}  // namespace ridgekit::scoring
