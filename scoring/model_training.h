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
#include "scoring/mlp_selection.h"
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
  // Grouped choices: with one group per sample, the SVM grid search (and,
  // with selectMlp, the MLP's hidden size, weight decay and length) runs on
  // gridOptions.folds folds that never split a group (assignGroupedFolds
  // with foldSeed). Empty: the SVM's folds are dealt in order and the MLP
  // trains as mlpOptions say.
  std::vector<int32_t> groups;
  uint64_t foldSeed = 0;
  // Samples that count in the choices' held-out figures (empty: all), so
  // augmented copies and mixed-in images only ever train.
  std::vector<uint8_t> evaluated;
  bool selectMlp = false;
  MlpSelectionOptions mlpSelection;  // candidates and patience; folds come from above
};

struct TrainedModels {
  std::unique_ptr<model::MlpModel> mlp;
  std::unique_ptr<model::SvmScorer> svm;
  MlpTrainingReport mlpReport;
  SvmGridResult grid;
  MlpSelectionResult mlpSelection;  // filled when the MLP was chosen by cross-validation
};

struct ModelTrainingProgress {
  TrainingProgress mlpEpochs;      // (epochs done, epochs in all)
  GridProgress svmGrid;            // (grid points done, grid points in all)
  SelectionProgress mlpSelection;  // (fold trainings done, in all)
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
