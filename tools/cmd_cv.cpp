// `ridgekit cv`: cross-validation figures of the training recipe on a
// manifest, on folds that never split a group, or leaving one set out.
#include <cstdio>
#include <string>
#include <vector>

#include "base/error_registry.h"
#include "scoring/grouped_folds.h"
#include "scoring/mlp_scorer.h"
#include "scoring/svm_scorer.h"
#include "tools/args.h"
#include "tools/command.h"
#include "tools/det_plot.h"
#include "tools/duplicates.h"
#include "tools/manifest.h"
#include "tools/pad_metrics.h"
#include "tools/pad_report.h"
#include "tools/score_table.h"
#include "tools/training_data.h"
#include "tools/training_options.h"

namespace ridgekit::tools {
namespace {

// One held-out part: the entries it tests, and its name in reports.
struct Split {
  // Shown in reports and stored as the split of each entry it holds out.
  std::string name;
  // 1 for each entry this split tests, 0 for each it leaves to training.
  std::vector<uint8_t> test;  // per entry
};

// Scores of the held-out entries of every split, per model, in manifest order.
struct OutOfFold {
  // One score per manifest entry. Entries no split could score keep 0, so scored must be read
  // beside them.
  std::vector<int32_t> mlp, svm;
  // Stays 0 for the entries of a split skipped for lack of a class to train on.
  std::vector<uint8_t> scored;     // per entry: held out by some split that could train
  std::vector<std::string> split;  // per entry: the split that held it out
};

// Gathers only the scored entries, with their sets. It prints the full metrics when
// computePadMetrics accepts them, or else only a heading, and then the per-set figures and the
// groups judged wrong most often.
void reportModel(const std::string& name, const std::vector<int32_t>& scores, const std::vector<ManifestEntry>& entries,
                 const std::vector<uint8_t>& scored, std::vector<DetCurve>& curves) {
  std::vector<ScoredSample> samples;
  std::vector<std::string> sets;
  for (std::size_t e = 0; e < entries.size(); ++e) {
    if (scored[e] == 0) continue;
    samples.push_back({scores[e], entries[e].label, entries[e].material});
    sets.push_back(entries[e].set);
  }
  // A model with no scored entry prints nothing.
  if (samples.empty()) return;
  PadMetrics m;
  if (computePadMetrics(samples, scoring::kScoreThreshold, m)) {
    printPadMetrics(name + ", held-out scores", m);
    // A curve is kept only when the metrics could be computed, so the DET plot gets no curve from
    // a model that lacks a class.
    curves.push_back({name, m.curve});
  } else {
    std::printf("%s, held-out scores at threshold %d:\n", name.c_str(), scoring::kScoreThreshold);
  }
  printSetFigures(samples, sets, scoring::kScoreThreshold, "  set ");
  printGroupsMostOftenWrong(entries, {name, scores, scored}, scoring::kScoreThreshold, kWrongGroupsListed, "  ");
}

int runCv(const std::vector<std::string>& argv) {
  // The training options come first, then the options of cv alone.
  std::set<std::string> valued = trainingValuedOptions();
  valued.insert({"--manifest", "--plot", "--fold-seed", "--scores"});
  std::set<std::string> flags = trainingFlagOptions();
  flags.insert("--leave-set-out");
  Args args(argv, valued, flags);
  if (!args.ok()) return fail("cv: " + args.error());
  TrainingSetup setup;
  std::string error;
  if (!parseTrainingOptions(args, setup, error)) return fail("cv: " + error);
  // The range starts at 0, so the cast to uint64_t below never sees a negative seed.
  const int64_t foldSeed = args.integer("--fold-seed", 0, 0, INT64_MAX);
  // Checked again because integer can record an error after the first check.
  if (!args.ok()) return fail("cv: " + args.error());
  if (!args.positional().empty()) return fail("cv: unexpected argument '" + args.positional().front() + "'");
  const auto manifestPath = args.value("--manifest");
  if (!manifestPath || manifestPath->empty()) return fail("cv: --manifest is required (run 'ridgekit cv --help')");
  const auto plotPath = args.value("--plot");
  if (plotPath && plotPath->empty()) return fail("cv: --plot needs a file name");
  if (plotPath && !detPlotFormatKnown(*plotPath))
    return fail("cv: plot file " + *plotPath + " must end in .svg, .png or .bmp");
  const auto scoresPath = args.value("--scores");
  if (scoresPath && scoresPath->empty()) return fail("cv: --scores needs a file name");
  const bool leaveSetOut = args.has("--leave-set-out");

  std::vector<ManifestEntry> entries;
  if (!readManifest(*manifestPath, entries, error)) return fail("cv: " + error);
  std::vector<int32_t> groups = groupNumbers(entries);
  joinSameFiles(entries, groups, "cv");
  // Class sizes are checked before any split is made.
  if (!checkClassSizes(entries, groups, error)) return fail("cv: " + *manifestPath + ": " + error);
  std::vector<int32_t> labels;
  labels.reserve(entries.size());
  for (const ManifestEntry& e : entries) labels.push_back(e.label);

  // The splits, checked before any image is read, and again once duplicate
  // features have joined groups.
  std::vector<Split> splits;
  // Rebuilds splits from the current entries, groups and folds. It returns false with error set,
  // leaving splits partly built, so callers stop on failure.
  const auto makeSplits = [&]() {
    splits.clear();
    // One split per distinct set value, in first-seen order; for example, sets a, b, a give the
    // splits "a" and "b".
    if (leaveSetOut) {
      std::vector<std::string> sets;
      for (const ManifestEntry& e : entries) {
        bool known = false;
        for (const std::string& s : sets) known = known || s == e.set;
        if (!known) sets.push_back(e.set);
      }
      // With one set, its split would leave nothing to train on.
      if (sets.size() < 2) {
        error = "--leave-set-out needs a manifest with a set column naming 2 sets or more";
        return false;
      }
      for (const std::string& s : sets) {
        Split split{s, std::vector<uint8_t>(entries.size(), 0)};
        for (std::size_t e = 0; e < entries.size(); ++e) split.test[e] = entries[e].set == s ? 1 : 0;
        splits.push_back(split);
      }
      return true;
    }
    std::vector<int32_t> fold;
    // fold gets a number from 0 to setup.folds - 1 for each entry, and each number becomes the
    // split "fold N" with N counted from 1.
    if (!scoring::assignGroupedFolds(labels, groups, setup.folds, static_cast<uint64_t>(foldSeed), fold)) {
      error = *manifestPath + ": " + pendingErrorText();
      return false;
    }
    for (int32_t f = 0; f < setup.folds; ++f) {
      Split split{"fold " + std::to_string(f + 1), std::vector<uint8_t>(entries.size(), 0)};
      for (std::size_t e = 0; e < entries.size(); ++e) split.test[e] = fold[e] == f ? 1 : 0;
      splits.push_back(split);
    }
    return true;
  };
  if (!makeSplits()) return fail("cv: " + error);

  SampleTable samples;
  if (!computeSamples(entries, setup.samples, samples, error)) return fail("cv: " + error);
  // When duplicate features have joined groups, the class sizes and the splits are rebuilt from
  // the new groups; these replace the splits checked earlier.
  if (joinSameFeatures(entries, samples, groups, "cv") > 0) {
    if (!checkClassSizes(entries, groups, error)) return fail("cv: " + *manifestPath + ": " + error);
    if (!makeSplits()) return fail("cv: " + error);
  }

  OutOfFold held;
  held.mlp.assign(entries.size(), 0);
  held.svm.assign(entries.size(), 0);
  held.scored.assign(entries.size(), 0);
  held.split.assign(entries.size(), std::string());
  for (std::size_t k = 0; k < splits.size(); ++k) {
    const Split& split = splits[k];
    // The training mask is the exact complement of the split's test mask.
    std::vector<uint8_t> train(entries.size());
    // Indexed by label, so this relies on every label being 0 or 1.
    int32_t trainLabels[2] = {0, 0};
    for (std::size_t e = 0; e < entries.size(); ++e) {
      train[e] = split.test[e] == 0 ? 1 : 0;
      if (train[e] != 0) ++trainLabels[entries[e].label];
    }
    // Training needs both classes outside the split. A skipped split leaves its entries unscored
    // but does not end the run.
    if (trainLabels[0] == 0 || trainLabels[1] == 0) {
      std::fprintf(stderr, "cv: %s: skipped, no %s images remain to train on\n", split.name.c_str(),
                   trainLabels[0] == 0 ? "artificial" : "live");
      continue;
    }
    scoring::TrainedModels trained;
    model::SizeLimits limits;
    // The limits filled here by training are then used to build the test features, so the held-out
    // entries are measured as the model was trained.
    if (!trainOnEntries(samples, groups, train, setup, split.name, trained, limits, nullptr)) {
      return fail("cv: " + split.name + ": " + pendingErrorText());
    }
    model::FeatureTable test;
    if (!fittedFeatures(entries, samples, split.test, limits, setup.samples, test, error)) {
      return fail("cv: " + split.name + ": " + error);
    }
    // One row per held-out entry in manifest order; the loop below walks the entries in the same
    // order to put each row back on its entry.
    std::vector<int32_t> mlpScores(static_cast<std::size_t>(test.samples), 0);
    std::vector<int32_t> svmScores(static_cast<std::size_t>(test.samples), 0);
    // A model that was not trained leaves its scores at 0.
    if (trained.mlp) scoring::mlpScore(test, *trained.mlp, mlpScores.data());
    if (trained.svm) scoring::svmScore(test, *trained.svm, svmScores.data());
    // One error check covers both scoring calls.
    if (base::currentError() != 0) return fail("cv: " + split.name + ": " + pendingErrorText());
    std::size_t row = 0;
    for (std::size_t e = 0; e < entries.size(); ++e) {
      if (split.test[e] == 0) continue;
      held.mlp[e] = mlpScores[row];
      held.svm[e] = svmScores[row];
      held.scored[e] = 1;
      held.split[e] = split.name;
      ++row;
    }
    std::fprintf(stderr, "cv: %s: trained on %d images, tested on %d", split.name.c_str(),
                 trainLabels[0] + trainLabels[1], test.samples);
    if (trained.mlp) {
      std::fprintf(stderr, "; MLP hidden %s, decay %g, %d epochs", mlpMakeUp(trained, setup).c_str(),
                   trained.mlpSelection.best.decay, trained.mlpSelection.best.epochs);
    }
    if (trained.svm) std::fprintf(stderr, "; SVM C %g, gamma %g", trained.grid.best.cost, trained.grid.best.gamma);
    std::fprintf(stderr, "\n");
  }

  int32_t scored = 0;
  for (uint8_t s : held.scored) scored += s;
  // Fails only when every split was skipped.
  if (scored == 0) return fail("cv: no split could train (each needs live and artificial images outside it)");
  // The temporary string's c_str stays valid until the printf call ends.
  std::printf("cv: %s, %d of %zu images scored by models that never saw their group (%s)\n",
              leaveSetOut ? "leave one set out" : (std::to_string(setup.folds) + " grouped folds").c_str(), scored,
              entries.size(), manifestPath->c_str());
  std::vector<DetCurve> curves;
  // Each requested model is reported from the same held-out mask.
  if (setup.request.mlp) reportModel("MLP", held.mlp, entries, held.scored, curves);
  if (setup.request.svm) reportModel("SVM", held.svm, entries, held.scored, curves);
  if (plotPath) {
    // curves is empty when no requested model had both classes among its scored entries.
    if (curves.empty()) return fail("cv: a DET plot needs both live (label 1) and artificial (label 0) images");
    if (!writeDetPlot(*plotPath, curves, error)) return fail("cv: " + error);
  }
  if (scoresPath) {
    std::vector<ModelScores> models;
    if (setup.request.mlp) models.push_back({"MLP", held.mlp, held.scored});
    if (setup.request.svm) models.push_back({"SVM", held.svm, held.scored});
    // The per-entry split names tell which fold or set held each image out; unscored entries are
    // marked through scored.
    if (!writeScoreTable(*scoresPath, entries, held.split, models, error)) return fail("cv: " + error);
  }
  return std::fflush(stdout) == 0 ? 0 : fail("cv: cannot write to the standard output");
}

// A std::string, because the training options help is appended. It is defined above kCv in the
// same file, so it is built before kCv takes its c_str.
const std::string kUsage = std::string(
                               "usage: ridgekit cv --manifest CSV [--folds K] [--fold-seed S] [--leave-set-out]\n"
                               "                   [--plot FILE] [--scores FILE] [training options]\n"
                               "\n"
                               "Measures the training recipe of 'ridgekit train' honestly: the images of CSV\n"
                               "are split into K folds that never split a group (a finger or replica, see\n"
                               "'ridgekit train --help'), both classes spread over the folds; each fold is\n"
                               "scored by a model trained, with all its own choices, on the other folds\n"
                               "alone. Prints the held-out figures (APCER per material, BPCER, ACE, EER) of\n"
                               "each model, one line per set of the manifest, and the groups whose images\n"
                               "are judged wrong most often.\n"
                               "\n"
                               "With --leave-set-out each set of the manifest's set column is scored in turn\n"
                               "by a model trained on the other sets (a set that leaves no live or no\n"
                               "artificial images to train on is skipped); a set of live images only gives\n"
                               "its BPCER. Refused: fewer images or groups than folds, or a class in fewer\n"
                               "than 2 groups.\n"
                               "\n"
                               "options:\n"
                               "  --fold-seed S     another assignment of the groups to the folds (default 0)\n"
                               "  --leave-set-out   leave one set out instead of K folds\n"
                               "  --plot FILE       DET plot of the held-out scores (.svg, .png or .bmp)\n"
                               "  --scores FILE     write every image's held-out scores as CSV: file, label,\n"
                               "                    set, group, split (the fold or set that held it out), then\n"
                               "                    one column per model (mlp, svm)\n") +
                           kTrainingOptionsHelp;

// Registers the command when the program starts; the usage pointer stays valid as long as kUsage
// lives.
const CommandRegistration kCv({
    "cv",
    "grouped cross-validation or leave-one-set-out figures of the training recipe",
    kUsage.c_str(),
    runCv,
});

}  // namespace
}  // namespace ridgekit::tools
