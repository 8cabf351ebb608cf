// The training options that `train` and `cv` share, and training on the
// samples of chosen manifest entries the way `train` does.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "model/size_limits.h"
#include "scoring/model_training.h"
#include "tools/args.h"
#include "tools/training_data.h"

namespace ridgekit::tools {

struct TrainingSetup {
  scoring::ModelTrainingRequest request;
  SampleOptions samples;
  int32_t folds = 5;
};

// Option names for Args: valued and flags.
std::set<std::string> trainingValuedOptions();
std::set<std::string> trainingFlagOptions();

// Reads the shared options from `args` (after Args::ok). False with a
// one-line reason in `error`.
bool parseTrainingOptions(Args& args, TrainingSetup& setup, std::string& error);

// What the trained MLP's hidden layer is made of, for the commands' reports:
// "8 units", "9 networks of 8 units" or "9 networks of 8 units and 93 step
// units" (the stumps' steps).
std::string mlpMakeUp(const scoring::TrainedModels& trained, const TrainingSetup& setup);

// The shared options' lines of the commands' help.
extern const char kTrainingOptionsHelp[];

// Trains on the entries flagged in `useEntry` (their images and copies);
// `limits` receives the sizes of their images as the features see them. Progress on a
// terminal under `label`. False with the error pending.
bool trainOnEntries(const SampleTable& samples, const std::vector<int32_t>& groupOfEntry,
                    const std::vector<uint8_t>& useEntry, const TrainingSetup& setup, const std::string& label,
                    scoring::TrainedModels& trained, model::SizeLimits& limits, model::FeatureTable* table);

}  // namespace ridgekit::tools
