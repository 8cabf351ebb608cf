/*
 * Reads the training options that train and cv share into a TrainingSetup, describes the trained
 * MLP's make-up, and trains on a chosen subset of manifest entries. parseTrainingOptions reads the
 * integer options with their ranges first and stops on any Args error, then checks the text
 * options and fills setup.request and setup.samples. trainOnEntries takes the picked rows of a
 * SampleTable with their copies, gives each row its entry's group and marks only original images
 * for evaluation, then runs trainModels behind progress bars. mlpMakeUp works back from the
 * trained MLP's hidden units to how many belong to networks and how many to stumps.
 */
#include "tools/training_options.h"

#include <cmath>
#include <cstdlib>

#include "base/text_routines.h"
#include "scoring/feature_families.h"
#include "scoring/resample.h"

namespace ridgekit::tools {
namespace {

// "0.5,2,8" into its numbers; false unless every item is a positive number.
bool positiveList(const std::string& text, std::vector<double>& out) {
  // out starts empty; when an item is refused it still holds the items read before it.
  out.clear();
  for (const std::string& item : base::splitList(text)) {
    char* stop = nullptr;
    const double v = std::strtod(item.c_str(), &stop);
    // strtod must consume the whole item, so "2x" is refused; !(v > 0.0) also refuses NaN, and
    // isfinite refuses an overflowing item such as "1e999", which strtod turns into infinity.
    if (item.empty() || stop != item.c_str() + item.size() || !(v > 0.0) || !std::isfinite(v)) return false;
    out.push_back(v);
  }
  // A text from which splitList yields no item is refused as well.
  return !out.empty();
}

}  // namespace

// The options that take a value; every name here is read below by parseTrainingOptions.
std::set<std::string> trainingValuedOptions() {
  return {"--hidden",  "--seed",    "--epochs",       "--threads",       "--dpi",
          "--folds",   "--augment", "--augment-seed", "--augment-class", "--scaling",
          "--members", "--stumps",  "--costs",        "--gammas",        "--ignore-families"};
}

// The options that take no value; each is read below with args.has.
std::set<std::string> trainingFlagOptions() { return {"--mlp", "--svm", "--mirror"}; }

const char kTrainingOptionsHelp[] =
    "  --mlp             train only the MLP\n"
    "  --svm             train only the SVM scorer (neither flag: both)\n"
    "  --dpi N           resolution of images whose manifest row gives none, 100 to\n"
    "                    2000 (default 500); images are resampled to 500 dpi\n"
    "                    unless read at 425 to 575 dpi (then taken as read)\n"
    "  --folds K         grouped folds of the choices below, 2 to 20 (default 5)\n"
    "  --hidden N        hidden units of the MLP, 1 to 1024 (default: chosen among 4,\n"
    "                    8 and 16 by grouped cross-validation)\n"
    "  --epochs N        most MLP training passes (default 200); the number used is\n"
    "                    chosen by early stopping in the grouped folds\n"
    "  --seed S          seed of the MLP's initial weights and sample order (default 1)\n"
    "  --members M       the MLP is M networks trained from seeds S, S + 1, ... and\n"
    "                    joined into one that outputs their mean, 1 to 16 (default 1)\n"
    "  --stumps N        join N boosted decision stumps to the MLP, 0 to 4000\n"
    "                    (default 0): its output is then half the networks' and\n"
    "                    half the stumps' (steps on one feature each, learnt on\n"
    "                    the same images)\n"
    "  --scaling S       input scaling: 'standard' (mean -+ 2 standard deviations,\n"
    "                    the default) or 'range' (training minimum to maximum)\n"
    "  --augment N       add N altered copies of every image (tone, blur, noise,\n"
    "                    rotation, resolution 450-600 dpi, partial contact), 0 to 50\n"
    "                    (default 0); copies only train, never count in figures\n"
    "  --augment-class C which images get copies: 'both' classes (the default),\n"
    "                    'live' or 'artificial'\n"
    "  --augment-seed S  seed of the copies (default 1)\n"
    "  --mirror          add every image's mirror image (left to right) as a copy,\n"
    "                    in both classes: the same texture read the other way\n"
    "                    round, no pixel changed; it helps within one reader,\n"
    "                    but a model of several readers may then refuse more\n"
    "                    live fingers of a reader it has never seen\n"
    "  --ignore-families LIST\n"
    "                    feature families both models leave out, comma-separated:\n"
    "                    grey-histogram, dark-profile, bright-profile, spots,\n"
    "                    patterns-1, patterns-2, filter-signs (default: none). The\n"
    "                    first three carry the reader's grey tone; leaving them out\n"
    "                    makes a model of real fingers steadier on unseen readers\n"
    "  --costs LIST      the SVM grid's C values, comma-separated (default\n"
    "                    0.5,2,8,32,128)\n"
    "  --gammas LIST     the SVM grid's gamma values as multiples of 1 / 254, comma-\n"
    "                    separated (default 0.25,1,4)\n"
    "  --threads T       feature threads, 1 to 64 (default: the cores, at most 8)\n";

std::string mlpMakeUp(const scoring::TrainedModels& trained, const TrainingSetup& setup) {
  // With no trained MLP the make-up is an empty string.
  if (!trained.mlp) return "";
  const int32_t members = setup.request.mlpSelection.members;
  // When selection tried no candidates the requested hidden size is the per-network size;
  // otherwise the selected best one is.
  const int32_t perNetwork =
      trained.mlpSelection.tried.empty() ? setup.request.mlpOptions.hidden : trained.mlpSelection.best.hidden;
  // Hidden units beyond members times perNetwork are counted as the stumps' step units. Example: 9
  // members of 8 units and 165 hidden units give 165 - 72 = 93 step units.
  const int32_t steps = trained.mlp->hidden - members * perNetwork;
  std::string out = members > 1 ? std::to_string(members) + " networks of " : std::string();
  out += std::to_string(perNetwork) + " units";
  if (steps > 0) out += " and " + std::to_string(steps) + " step units";
  return out;
}

bool parseTrainingOptions(Args& args, TrainingSetup& setup, std::string& error) {
  // Only a given --hidden narrows selection to that one size below; otherwise its default of 16 is
  // stored as mlpOptions.hidden alone.
  const bool hiddenGiven = args.value("--hidden").has_value();
  // Each integer option is read with its default and inclusive range, and a problem with any of
  // them is reported once by args.ok() below.
  const int64_t hidden = args.integer("--hidden", 16, 1, 1024);
  const int64_t seed = args.integer("--seed", 1, 0, INT64_MAX);
  const int64_t epochs = args.integer("--epochs", 200, 1, 100000);
  const int64_t threads = args.integer("--threads", defaultThreadCount(), 1, 64);
  const int64_t dpi = args.integer("--dpi", scoring::kStandardDpi, scoring::kMinDpi, scoring::kMaxDpi);
  const int64_t folds = args.integer("--folds", 5, 2, 20);
  const int64_t members = args.integer("--members", 1, 1, 16);
  const int64_t stumps = args.integer("--stumps", 0, 0, 4000);
  const int64_t copies = args.integer("--augment", 0, 0, 50);
  const int64_t augmentSeed = args.integer("--augment-seed", 1, 0, INT64_MAX);
  if (!args.ok()) {
    error = args.error();
    return false;
  }
  // Text options are checked only after the integers, so an integer error is reported first.
  const std::string scaling = args.value("--scaling").value_or("standard");
  if (scaling != "standard" && scaling != "range") {
    error = "--scaling must be 'standard' or 'range', not '" + scaling + "'";
    return false;
  }
  const std::string augmentClass = args.value("--augment-class").value_or("both");
  if (augmentClass != "both" && augmentClass != "live" && augmentClass != "artificial") {
    error = "--augment-class must be 'both', 'live' or 'artificial', not '" + augmentClass + "'";
    return false;
  }
  scoring::ModelTrainingRequest& r = setup.request;
  std::vector<uint8_t> ignored;
  // "none" is the default family list; an error from featureMaskFromFamilies is prefixed with the
  // option's name.
  if (!scoring::featureMaskFromFamilies(args.value("--ignore-families").value_or("none"), ignored, error)) {
    error = "--ignore-families: " + error;
    return false;
  }
  // The same mask goes to the MLP and to the SVM grid, so both models leave out the same features.
  r.mlpOptions.ignoredFeatures = ignored;
  r.gridOptions.ignoredFeatures = ignored;
  // A list given on the command line replaces the grid's own; an absent option leaves that list as
  // it was.
  for (const char* name : {"--costs", "--gammas"}) {
    const auto text = args.value(name);
    if (!text) continue;
    std::vector<double> list;
    if (!positiveList(*text, list)) {
      error = std::string(name) + " needs positive numbers separated by commas, not '" + *text + "'";
      return false;
    }
    (std::string(name) == "--costs" ? r.gridOptions.costs : r.gridOptions.gammaFactors) = list;
  }
  // Neither flag, or both: both models.
  const bool onlyOne = args.has("--mlp") != args.has("--svm");
  // With exactly one of the two flags, only that model is trained; neither or both train both.
  r.mlp = !onlyOne || args.has("--mlp");
  r.svm = !onlyOne || args.has("--svm");
  r.mlpOptions.hidden = static_cast<int32_t>(hidden);
  r.mlpOptions.seed = static_cast<uint64_t>(seed);
  r.mlpOptions.epochs = static_cast<int32_t>(epochs);
  r.mlpOptions.stumps = static_cast<int32_t>(stumps);
  // The grid takes the same scaling as the MLP.
  r.mlpOptions.scaling = scaling == "range" ? scoring::InputScaling::kRange : scoring::InputScaling::kStandard;
  r.gridOptions.scaling = r.mlpOptions.scaling;
  // Class balancing of the grid is always on, and the grid's folds equal setup.folds.
  r.gridOptions.balanceClasses = true;
  r.gridOptions.folds = static_cast<int32_t>(folds);
  r.selectMlp = true;
  r.mlpSelection.members = static_cast<int32_t>(members);
  // Without --hidden, hiddenCandidates keeps the request's own candidates.
  if (hiddenGiven) r.mlpSelection.hiddenCandidates = {static_cast<int32_t>(hidden)};
  setup.folds = static_cast<int32_t>(folds);
  setup.samples.defaultDpi = static_cast<int32_t>(dpi);
  setup.samples.copies = static_cast<int32_t>(copies);
  setup.samples.seed = static_cast<uint64_t>(augmentSeed);
  // "both" sets both flags, "live" clears copyArtificial and "artificial" clears copyLive.
  setup.samples.copyLive = augmentClass != "artificial";
  setup.samples.copyArtificial = augmentClass != "live";
  setup.samples.mirror = args.has("--mirror");
  setup.samples.threads = static_cast<int32_t>(threads);
  return true;
}

bool trainOnEntries(const SampleTable& samples, const std::vector<int32_t>& groupOfEntry,
                    const std::vector<uint8_t>& useEntry, const TrainingSetup& setup, const std::string& label,
                    scoring::TrainedModels& trained, model::SizeLimits& limits, model::FeatureTable* table) {
  std::vector<std::size_t> picked;
  // Copies are included: training uses every picked row, while limits and evaluation below count
  // originals only.
  model::FeatureTable local = pickRows(samples, useEntry, true, picked);
  // When the caller passes a table, the picked rows are moved into it and training reads them from
  // there, so the caller keeps the exact table that was trained on.
  model::FeatureTable& t = table != nullptr ? *table : local;
  if (table != nullptr) t = std::move(local);
  limits = limitsOf(samples, picked);
  scoring::ModelTrainingRequest request = setup.request;
  // groups and evaluated are appended in t's row order, so each copy shares its image's group and
  // only originals are evaluated; groupOfEntry needs an element for every entry.
  for (std::size_t i : picked) {
    request.groups.push_back(groupOfEntry[static_cast<std::size_t>(samples.source[i])]);
    request.evaluated.push_back(samples.original[i]);
  }
  // Each bar starts with a total of 1 and is rebuilt with the real total on the first call of a
  // run (done == 1).
  ProgressBar mlpBar(label + " mlp", 1);
  ProgressBar svmBar(label + " svm grid", 1);
  scoring::ModelTrainingProgress progress;
  progress.mlpEpochs = [&](int32_t done, int32_t all) {
    if (done == 1) mlpBar = ProgressBar(label + " mlp", all);
    mlpBar.update(done);
  };
  // Selection reports through the same callback, so each of its runs restarts the MLP bar when it
  // reports 1.
  progress.mlpSelection = progress.mlpEpochs;
  progress.svmGrid = [&](int32_t done, int32_t all) {
    if (done == 1) svmBar = ProgressBar(label + " svm grid", all);
    svmBar.update(done);
  };
  const bool ok = scoring::trainModels(t, request, trained, progress);
  // Both bars are finished whether or not training succeeded.
  mlpBar.finish();
  svmBar.finish();
  return ok;
}

}  // namespace ridgekit::tools
