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
#include "tools/duplicates.h"
#include "tools/manifest.h"
#include "tools/model_key_option.h"
#include "tools/training_data.h"
#include "tools/training_options.h"

namespace ridgekit::tools {
namespace {

// Trains the scorers named by the options on every image of a manifest, writes one model file and
// prints a summary on stderr. Options are parsed and checked first, then the manifest is read and
// each entry gets a group number that later keeps a finger inside one cross-validation fold. Class
// sizes are checked after joinSameFiles and checked again only if joinSameFeatures reports more
// than zero joins, since joins can change the groups. Training gets a mask with every entry set,
// and fills the models, the size limits and the feature table. The table goes into the file only
// with --samples.
int runTrain(const std::vector<std::string>& argv) {
  std::set<std::string> valued = trainingValuedOptions();
  // This command's own options are added to the shared training sets: the first set takes a value,
  // the second holds bare flags.
  valued.insert({"--manifest", "--out", "--model-key"});
  std::set<std::string> flags = trainingFlagOptions();
  flags.insert("--samples");
  Args args(argv, valued, flags);
  if (!args.ok()) return fail("train: " + args.error());
  TrainingSetup setup;
  std::string error;
  if (!parseTrainingOptions(args, setup, error)) return fail("train: " + error);
  // Only the first leftover positional argument is named in the message.
  if (!args.positional().empty()) return fail("train: unexpected argument '" + args.positional().front() + "'");
  const auto manifestPath = args.value("--manifest");
  const auto out = args.value("--out");
  // An empty value is refused like a missing one.
  if (!manifestPath || manifestPath->empty())
    return fail("train: --manifest is required (run 'ridgekit train --help')");
  if (!out || out->empty()) return fail("train: --out is required (run 'ridgekit train --help')");
  // The command name is passed in, so the error is reported without another prefix.
  if (!applyModelKeyOption(args.value("--model-key"), "train", error)) return fail(error);
  // Read here and used again when writing, to decide whether the feature table is stored.
  setup.request.keepSamples = args.has("--samples");

  std::vector<ManifestEntry> entries;
  if (!readManifest(*manifestPath, entries, error)) return fail("train: " + error);
  std::vector<int32_t> groups = groupNumbers(entries);
  joinSameFiles(entries, groups, "train");
  if (!checkClassSizes(entries, groups, error)) return fail("train: " + *manifestPath + ": " + error);
  SampleTable samples;
  if (!computeSamples(entries, setup.samples, samples, error)) return fail("train: " + error);
  if (joinSameFeatures(entries, samples, groups, "train") > 0 && !checkClassSizes(entries, groups, error)) {
    return fail("train: " + *manifestPath + ": " + error);
  }

  // One flag per entry, all 1, so training uses every image.
  const std::vector<uint8_t> all(entries.size(), 1);
  scoring::TrainedModels trained;
  model::SizeLimits limits;
  model::FeatureTable table;
  if (!trainOnEntries(samples, groups, all, setup, "train", trained, limits, &table)) {
    return fail("train: " + pendingErrorText());
  }
  if (!scoring::writeTrainedModels(*out, limits, trained, setup.request.keepSamples ? &table : nullptr))
    return fail("train: " + pendingErrorText());

  std::fprintf(stderr, "train: %zu images", entries.size());
  // The copy count is the table's sample count minus the image count; 100 images and 300 samples
  // print "and 200 copies".
  if (setup.samples.copies > 0 || setup.samples.mirror)
    std::fprintf(stderr, " and %d copies", table.samples - static_cast<int>(entries.size()));
  std::fprintf(stderr, ", sizes %u..%u rows x %u..%u columns as the features see them\n", limits.minRows,
               limits.maxRows, limits.minCols, limits.maxCols);
  if (trained.mlp) {
    const scoring::MlpCandidate& best = trained.mlpSelection.best;
    std::fprintf(stderr, "train: MLP %d-%d-1 (%s)", trained.mlp->inputs, trained.mlp->hidden,
                 mlpMakeUp(trained, setup).c_str());
    // Decay, epochs and cross-validated accuracy are printed only when a selection actually tried
    // candidates.
    if (!trained.mlpSelection.tried.empty()) {
      std::fprintf(stderr, ", weight decay %g, %d epochs, grouped cross-validated balanced accuracy %.2f %%",
                   best.decay, best.epochs, 100.0 * best.balancedAccuracy);
    }
    std::fprintf(stderr, ", training accuracy %.2f %% (float %.2f %%), largest score change %d\n",
                 100.0 * trained.mlpReport.integerAccuracy, 100.0 * trained.mlpReport.floatAccuracy,
                 trained.mlpReport.maxScoreDifference);
  }
  if (trained.svm) {
    std::fprintf(stderr,
                 "train: SVM C %g, gamma %g, grouped cross-validated balanced accuracy %.2f %%, %d support vectors\n",
                 trained.grid.best.cost, trained.grid.best.gamma, 100.0 * trained.grid.best.balancedAccuracy,
                 trained.svm->model->l);
  }
  std::fprintf(stderr, "train: wrote %s\n", out->c_str());
  return 0;
}

// Built at static initialisation and declared before kTrain, so it is already constructed when
// kTrain stores its c_str() pointer.
const std::string kUsage =
    std::string(
        "usage: ridgekit train --manifest CSV --out MODEL [--mlp|--svm] [--dpi N] [--folds K]\n"
        "                      [--hidden N] [--epochs N] [--seed S] [--scaling S] [--augment N]\n"
        "                      [--augment-seed S] [--threads T] [--samples] [--model-key FILE]\n"
        "\n"
        "Reads the images listed in CSV (columns file and label, 1 live and 0\n"
        "artificial, as 'ridgekit synth' writes; optionally dpi, set and group; file\n"
        "names relative to the manifest's folder), resamples them to 500 dpi (those\n"
        "read at 425 to 575 dpi are taken as read), computes their features\n"
        "(progress on a terminal), trains, and writes MODEL, complete or not at all.\n"
        "The model accepts the image sizes it was trained on (so resampled).\n"
        "\n"
        "Every choice is made by cross-validation on folds that never split a group,\n"
        "so no finger is ever judged by a model that saw it: the SVM's C and gamma\n"
        "from a small grid, the MLP's hidden size, weight decay and number of epochs.\n"
        "A group is the manifest's group column, else its finger column, else the\n"
        "finger number of names <finger>_<impression>.png within each set and class,\n"
        "else the image alone. Both classes weigh the same whatever their counts. The\n"
        "same manifest and options give the same file whatever the thread count.\n"
        "\n"
        "options:\n") +
    kTrainingOptionsHelp +
    "  --samples         also store the training feature table in MODEL\n"
    "  --model-key FILE  write MODEL under the key pair in FILE\n";

const CommandRegistration kTrain({
    "train",
    "train the MLP and the SVM scorer on a manifest of labelled images",
    kUsage.c_str(),
    runTrain,
});

}  // namespace
}  // namespace ridgekit::tools
