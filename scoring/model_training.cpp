/*
 * Trains the MLP and/or SVM scorer that a request asks for, then writes them into one model file.
 * trainModels first refuses to start while an error is pending. When the request gives groups, it
 * builds grouped folds once; the SVM grid search and the MLP selection then share them. It trains
 * the MLP first (chosen by cross-validation or trained directly) and then the SVM, returning false
 * with the error pending at the first failure. trainModelFile runs trainModels and hands its
 * models to writeTrainedModels, which saves through saveModelFile.
 */
#include "scoring/model_training.h"

#include <utility>

#include "base/error_registry.h"
#include "model/model_file.h"
#include "scoring/grouped_folds.h"

namespace ridgekit::scoring {

bool trainModels(model::FeatureTable& table, const ModelTrainingRequest& request, TrainedModels& out,
                 const ModelTrainingProgress& progress) {
  // An error left pending by an earlier call stops the work before anything is trained.
  if (base::currentError() != 0) return false;
  if (!request.mlp && !request.svm) {
    base::raiseError(base::kBadArgument, "training request (asks for no model)");
    return false;
  }
  // A copy, so the folds can be attached without changing the request.
  SvmGridOptions grid = request.gridOptions;
  std::vector<int32_t> folds;
  if (!request.groups.empty()) {
    // The same fold assignment feeds both the SVM grid and the MLP selection, so both choices hold
    // out the same groups.
    if (!assignGroupedFolds(table.labels, request.groups, grid.folds, request.foldSeed, folds)) return false;
    grid.foldOf = folds;
    grid.evaluated = request.evaluated;
  }
  if (request.mlp && request.selectMlp) {
    // Selection needs the grouped folds, which are only built when groups were given.
    if (folds.empty()) {
      base::raiseError(base::kBadArgument, "training request (choosing the MLP needs one group per sample)");
      return false;
    }
    MlpSelectionOptions selection = request.mlpSelection;
    selection.base = request.mlpOptions;
    selection.folds = grid.folds;
    selection.foldOf = folds;
    selection.evaluated = request.evaluated;
    out.mlp = trainMlpWithSelection(table, selection, &out.mlpSelection, progress.mlpSelection);
    if (!out.mlp) return false;
    // The selected model's report fills the same field a plain training fills, so callers read one
    // place either way.
    out.mlpReport = out.mlpSelection.report;
  } else if (request.mlp) {
    out.mlp = trainMlpModel(table, request.mlpOptions, &out.mlpReport, progress.mlpEpochs);
    if (!out.mlp) return false;
  }
  if (request.svm) {
    out.svm = trainSvmScorerWithGridSearch(table, grid, &out.grid, progress.svmGrid);
    if (!out.svm) return false;
  }
  // Catches an error raised by a step that still returned a model.
  return base::currentError() == 0;
}

bool trainModelFile(const std::string& name, model::FeatureTable& table, const model::SizeLimits& limits,
                    const ModelTrainingRequest& request, TrainedModels* trained,
                    const ModelTrainingProgress& progress) {
  TrainedModels local;
  // Without a caller's TrainedModels, the models live only until the file is written.
  TrainedModels& models = trained != nullptr ? *trained : local;
  if (!trainModels(table, request, models, progress)) return false;
  return writeTrainedModels(name, limits, models, request.keepSamples ? &table : nullptr);
}

bool writeTrainedModels(const std::string& name, const model::SizeLimits& limits, const TrainedModels& models,
                        const model::FeatureTable* samples) {
  return model::saveModelFile(name, &limits, models.mlp.get(), models.svm.get(), samples);
}

}  // namespace ridgekit::scoring
