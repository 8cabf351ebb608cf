// Trains the integer MLP: a floating-point network of the same shape and
// the same input scaling is trained, then quantised to the integer weights,
// and the quantised model is checked by scoring the training set with the
// integer mlpScore.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "model/feature_table.h"
#include "scoring/input_scaling.h"
#include "scoring/mlp_scorer.h"

namespace ridgekit::scoring {

// Roles of the samples in early stopping (MlpTrainingOptions::validation).
enum SampleRole : uint8_t { kTrain = 0, kValidate = 1, kLeaveOut = 2 };

struct MlpTrainingOptions {
  int32_t hidden = 16;         // hidden units
  int32_t epochs = 200;        // passes over the training table
  int32_t batchSize = 32;      // samples per gradient step
  double learningRate = 0.01;  // Adam step size
  double weightDecay = 1e-4;   // L2 penalty on the weights (not the biases)
  uint64_t seed = 1;           // initial weights and sample order
  // Networks of `hidden` units trained from seeds seed, seed + 1, ... and
  // joined into one of members x hidden units whose output is their mean.
  int32_t members = 1;
  // Boosted decision stumps (scoring/stump_boosting.h) joined to the
  // networks as step units, 0 for none: the joined output is then half the
  // networks' mean and half the stumps' sum.
  int32_t stumps = 0;
  // How inputMin and inputMax are chosen (from the training samples).
  InputScaling scaling = InputScaling::kRange;
  // Features the network ignores (one flag per feature, or empty for none):
  // their input ranges are empty and their input weights zero.
  std::vector<uint8_t> ignoredFeatures;
  // Per-sample weights of the loss (empty: all 1). Each class still weighs
  // half of the loss in all.
  std::vector<double> sampleWeights;
  // Early stopping: per sample kTrain, kValidate or kLeaveOut. Samples to
  // validate are kept out of training; after every epoch their loss (each
  // class weighing half) is measured, and the weights of the epoch with the
  // lowest one are kept. Training stops `patience` epochs after that epoch
  // (0: runs all epochs). Samples left out take no part at all. Empty: every
  // sample trains and the last epoch's weights are kept.
  std::vector<uint8_t> validation;
  int32_t patience = 0;
};

struct MlpTrainingReport {
  double floatAccuracy = 0.0;      // training samples the float network puts in their class
  double integerAccuracy = 0.0;    // the same for the quantised model, scored by mlpScore
  double agreement = 0.0;          // samples both put in the same class
  int32_t maxScoreDifference = 0;  // largest |float score - integer score| over the samples
  double finalLoss = 0.0;          // mean weighted cross-entropy of the last epoch
  int32_t bestEpoch = 0;           // epochs of the kept weights
  double validationLoss = 0.0;     // their loss on the validation samples (0 without any)
};

// Called after every epoch with (epochs done, epochs in all).
using TrainingProgress = std::function<void(int32_t, int32_t)>;

// Trains on a labelled table (labels 0 and 1, both present among the
// training samples) using all its features as inputs. Raises code 25 for an
// unusable table or options and returns nullptr; `report` (optional)
// receives the check of the result, made on every sample of the table.
std::unique_ptr<model::MlpModel> trainMlpModel(const model::FeatureTable& table, const MlpTrainingOptions& options,
                                               MlpTrainingReport* report = nullptr,
                                               const TrainingProgress& progress = nullptr);

}  // namespace ridgekit::scoring
