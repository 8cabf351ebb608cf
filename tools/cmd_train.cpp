// `ridgekit train`: trains the MLP and/or the SVM scorer on the images of a
// manifest and writes a model file.
#include <cstdio>
#include <string>
#include <vector>

#include "base/error_registry.h"
#include "model/size_limits.h"
#include "scoring/model_training.h"
#include "tools/args.h"
#include "tools/command.h"
#include "tools/feature_batch.h"
#include "tools/manifest.h"
#include "tools/model_key_option.h"

namespace ridgekit::tools {
namespace {

int runTrain(const std::vector<std::string>& argv) {
  Args args(argv, {"--manifest", "--out", "--hidden", "--seed", "--epochs", "--threads", "--model-key"},
            {"--mlp", "--svm", "--samples"});
  const int64_t hidden = args.integer("--hidden", 16, 1, 1024);
  const int64_t seed = args.integer("--seed", 1, 0, INT64_MAX);
  const int64_t epochs = args.integer("--epochs", 200, 1, 100000);
  const int64_t threads = args.integer("--threads", defaultThreadCount(), 1, 64);
  if (!args.ok()) return fail("train: " + args.error());
  if (!args.positional().empty()) return fail("train: unexpected argument '" + args.positional().front() + "'");
  const auto manifestPath = args.value("--manifest");
  const auto out = args.value("--out");
  if (!manifestPath || manifestPath->empty())
    return fail("train: --manifest is required (run 'ridgekit train --help')");
  if (!out || out->empty()) return fail("train: --out is required (run 'ridgekit train --help')");
  std::string error;
  if (!applyModelKeyOption(args.value("--model-key"), "train", error)) return fail(error);

  scoring::ModelTrainingRequest request;
  // Neither flag, or both: both models.
  const bool onlyOne = args.has("--mlp") != args.has("--svm");
  request.mlp = !onlyOne || args.has("--mlp");
  request.svm = !onlyOne || args.has("--svm");
  request.keepSamples = args.has("--samples");
  request.mlpOptions.hidden = static_cast<int32_t>(hidden);
  request.mlpOptions.seed = static_cast<uint64_t>(seed);
  request.mlpOptions.epochs = static_cast<int32_t>(epochs);

  std::vector<ManifestEntry> entries;
  if (!readManifest(*manifestPath, entries, error)) return fail("train: " + error);
  std::vector<std::string> paths;
  model::FeatureTable table;
  for (const ManifestEntry& e : entries) {
    paths.push_back(e.path);
    table.labels.push_back(e.label);
  }
  model::SizeLimits limits;
  if (!computeFeatureBatch(paths, static_cast<int32_t>(threads), "features", table, limits, error)) {
    return fail("train: " + error);
  }

  ProgressBar mlpBar("mlp", epochs);
  ProgressBar svmBar("svm grid", 1);
  scoring::ModelTrainingProgress progress;
  progress.mlpEpochs = [&](int32_t done, int32_t) { mlpBar.update(done); };
  progress.svmGrid = [&](int32_t done, int32_t all) {
    if (done == 1) svmBar = ProgressBar("svm grid", all);
    svmBar.update(done);
  };
  scoring::TrainedModels trained;
  const bool ok = scoring::trainModels(table, request, trained, progress);
  mlpBar.finish();
  svmBar.finish();
  if (!ok) return fail("train: " + pendingErrorText());
  if (!scoring::writeTrainedModels(*out, limits, trained, request.keepSamples ? &table : nullptr))
    return fail("train: " + pendingErrorText());

  std::fprintf(stderr, "train: %d images, sizes %u..%u rows x %u..%u columns\n", table.samples, limits.minRows,
               limits.maxRows, limits.minCols, limits.maxCols);
  if (trained.mlp) {
    std::fprintf(stderr, "train: MLP %d-%d-1, training accuracy %.2f %% (float %.2f %%), largest score change %d\n",
                 trained.mlp->inputs, trained.mlp->hidden, 100.0 * trained.mlpReport.integerAccuracy,
                 100.0 * trained.mlpReport.floatAccuracy, trained.mlpReport.maxScoreDifference);
  }
  if (trained.svm) {
    std::fprintf(stderr, "train: SVM C %g, gamma %g, cross-validated balanced accuracy %.2f %%, %d support vectors\n",
                 trained.grid.best.cost, trained.grid.best.gamma, 100.0 * trained.grid.best.balancedAccuracy,
                 trained.svm->model->l);
  }
  std::fprintf(stderr, "train: wrote %s\n", out->c_str());
  return 0;
}

const CommandRegistration kTrain({
    "train",
    "train the MLP and the SVM scorer on a manifest of labelled images",
    "usage: ridgekit train --manifest CSV --out MODEL [--mlp|--svm] [--hidden N] [--seed S]\n"
    "                      [--epochs N] [--threads T] [--samples] [--model-key FILE]\n"
    "\n"
    "Reads the images listed in CSV (the manifest.csv of 'ridgekit synth': columns\n"
    "file and label, 1 live and 0 artificial; file names relative to the manifest's\n"
    "folder), computes their features (progress on a terminal), trains, and writes\n"
    "MODEL, complete or not at all. The model accepts the image sizes it was trained\n"
    "on. The SVM's C and gamma are chosen by 5-fold cross-validation over a small grid.\n"
    "The same manifest and options give the same file whatever the thread count.\n"
    "\n"
    "options:\n"
    "  --mlp             train only the MLP\n"
    "  --svm             train only the SVM scorer (neither flag: both)\n"
    "  --hidden N        hidden units of the MLP, 1 to 1024 (default 16)\n"
    "  --seed S          seed of the MLP's initial weights and sample order (default 1)\n"
    "  --epochs N        MLP training passes (default 200)\n"
    "  --threads T       feature threads, 1 to 64 (default: the cores, at most 8)\n"
    "  --samples         also store the training feature table in MODEL\n"
    "  --model-key FILE  write MODEL under the key pair in FILE\n",
    runTrain,
});

}  // namespace
}  // namespace ridgekit::tools
