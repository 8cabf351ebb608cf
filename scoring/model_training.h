// Trains the models of one model file from a labelled feature table and
// writes the file: size limits, then the MLP and/or the SVM scorer, and
// optionally the table itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/feature_table.h"
#include "model/size_limits.h"
#include "scoring/mlp_scorer.h"
#include "scoring/mlp_trainer.h"
#include "scoring/svm_scorer.h"
#include "scoring/svm_trainer.h"

namespace ridgekit::scoring {

struct ModelTrainingRequest {
  bool mlp = true;
  bool svm = true;
  bool keepSamples = false;  // also store the training table in the file
  MlpTrainingOptions mlpOptions;
  SvmGridOptions gridOptions;
};

struct TrainedModels {
  std::unique_ptr<model::MlpModel> mlp;
  std::unique_ptr<model::SvmScorer> svm;
  MlpTrainingReport mlpReport;
  SvmGridResult grid;
};

struct ModelTrainingProgress {
  TrainingProgress mlpEpochs;  // (epochs done, epochs in all)
  GridProgress svmGrid;        // (grid points done, grid points in all)
};

// Trains the requested models on `table` (labels 0 and 1, both present).
// Returns false with the error pending.
bool trainModels(model::FeatureTable& table, const ModelTrainingRequest& request, TrainedModels& out,
                 const ModelTrainingProgress& progress = {});

// Writes `name` (complete or not at all): limits, the trained models, and the
// sample table when given.
bool writeTrainedModels(const std::string& name, const model::SizeLimits& limits, const TrainedModels& models,
                        const model::FeatureTable* samples);

// Trains, then writes `name` (complete or not at all) with `limits`.
bool trainModelFile(const std::string& name, model::FeatureTable& table, const model::SizeLimits& limits,
                    const ModelTrainingRequest& request, TrainedModels* trained = nullptr,
                    const ModelTrainingProgress& progress = {});

}  // namespace ridgekit::scoring
