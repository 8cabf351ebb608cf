// `ridgekit eval`: presentation-attack metrics of a model file's models on
// the images of a manifest, and a DET plot.
#include <cstdio>
#include <string>
#include <vector>

#include "base/error_registry.h"
#include "model/model_file.h"
#include "model/size_limits.h"
#include "scoring/mlp_scorer.h"
#include "scoring/resample.h"
#include "scoring/resolution_scoring.h"
#include "scoring/svm_scorer.h"
#include "tools/args.h"
#include "tools/command.h"
#include "tools/det_plot.h"
#include "tools/feature_batch.h"
#include "tools/manifest.h"
#include "tools/model_key_option.h"
#include "tools/pad_metrics.h"
#include "tools/pad_report.h"
#include "tools/score_table.h"

namespace ridgekit::tools {
namespace {

// Checks the options, loads the model file, and computes the features of every manifest image
// once. It then scores them with each selected model, printing metrics, per-set figures and the
// most often wrong groups. At the end it optionally writes a DET plot and a score table.
int runEval(const std::vector<std::string>& argv) {
  Args args(argv, {"--model", "--manifest", "--plot", "--threads", "--model-key", "--dpi", "--scores"},
            {"--mlp", "--svm"});
  // Both integers are read before the ok() check below, which then covers their values as well.
  const int64_t threads = args.integer("--threads", defaultThreadCount(), 1, 64);
  const int64_t dpi = args.integer("--dpi", scoring::kStandardDpi, scoring::kMinDpi, scoring::kMaxDpi);
  if (!args.ok()) return fail("eval: " + args.error());
  if (!args.positional().empty()) return fail("eval: unexpected argument '" + args.positional().front() + "'");
  const auto modelPath = args.value("--model");
  const auto manifestPath = args.value("--manifest");
  if (!modelPath || modelPath->empty()) return fail("eval: --model is required (run 'ridgekit eval --help')");
  if (!manifestPath || manifestPath->empty()) return fail("eval: --manifest is required (run 'ridgekit eval --help')");
  const auto plotPath = args.value("--plot");
  if (plotPath && plotPath->empty()) return fail("eval: --plot needs a file name");
  // The plot format is checked before any work, so a wrong extension fails at once instead of
  // after scoring.
  if (plotPath && !detPlotFormatKnown(*plotPath))
    return fail("eval: plot file " + *plotPath + " must end in .svg, .png or .bmp");
  const auto scoresPath = args.value("--scores");
  if (scoresPath && scoresPath->empty()) return fail("eval: --scores needs a file name");
  std::string error;
  // Applied before the model file is loaded, so the load below reads it under the given key.
  if (!applyModelKeyOption(args.value("--model-key"), "eval", error)) return fail(error);
  // `onlyOne` is true when exactly one flag is given. With both flags or neither, both models are
  // wanted; with only --svm, wantMlp is false and wantSvm is true.
  const bool onlyOne = args.has("--mlp") != args.has("--svm");
  const bool wantMlp = !onlyOne || args.has("--mlp");
  const bool wantSvm = !onlyOne || args.has("--svm");

  model::ModelFileContents model;
  if (!model::loadModelFileContents(*modelPath, model::ModelSections{}, model)) {
    return fail("eval: " + pendingErrorText());
  }
  // The size limits are required because every job below fits its image to them.
  if (!model.limits) return fail("eval: " + *modelPath + " holds no size limits");
  // A missing model is fatal only when it was the one asked for alone. When both are wanted, an
  // absent model is simply skipped when the runs are built.
  if (wantMlp && !wantSvm && !model.mlp) return fail("eval: " + *modelPath + " holds no MLP model");
  if (wantSvm && !wantMlp && !model.svm) return fail("eval: " + *modelPath + " holds no SVM scorer");

  std::vector<ManifestEntry> entries;
  if (!readManifest(*manifestPath, entries, error)) return fail("eval: " + error);
  // Every image as scoreImageAtResolution would score it: taken as read near
  // 500 dpi, else resampled to 500, and fitted to the model's size limits.
  // The presence check is not run: every labelled image gets a score.
  std::vector<FeatureJob> jobs;
  std::vector<std::string> sets;
  // Copied once and captured by value into each job, so the jobs do not refer back to `model`.
  const model::SizeLimits accepted = *model.limits;
  for (const ManifestEntry& e : entries) {
    // A row whose dpi is 0 uses the --dpi value instead. For example, a row with dpi 0 and --dpi
    // 1000 is prepared at 1000.
    const int32_t at = e.dpi != 0 ? e.dpi : static_cast<int32_t>(dpi);
    jobs.push_back(
        {e.path, [at, accepted](const imagefile::GreyImage& in, std::vector<uint8_t>& px, int32_t& r, int32_t& c) {
           return scoring::prepareForModel(in.pixels.data(), in.rows, in.cols, at, accepted, px, r, c);
         }});
    // `sets` runs parallel to `entries`, one set name per image in manifest order.
    sets.push_back(e.set);
  }
  model::FeatureTable table;
  std::vector<int32_t> rows, cols;
  // `rows` and `cols` are filled by the call but not used further here.
  if (!computeFeatureJobs(jobs, static_cast<int32_t>(threads), "features", table, rows, cols, error)) {
    return fail("eval: " + error);
  }

  struct Run {
    std::string name;
    bool svm;
  };
  std::vector<Run> runs;
  // Runs are built in a fixed order, MLP before SVM, which is also the order of the printouts and
  // curves.
  if (wantMlp && model.mlp) runs.push_back({"MLP", false});
  if (wantSvm && model.svm) runs.push_back({"SVM", true});
  std::vector<DetCurve> curves;
  std::vector<ModelScores> scored;
  for (const Run& run : runs) {
    // The scores are read per manifest entry below as scores[i], so this relies on the table
    // holding one sample per entry, in manifest order.
    std::vector<int32_t> scores(static_cast<std::size_t>(table.samples), 0);
    if (run.svm) {
      scoring::svmScore(table, *model.svm, scores.data());
    } else {
      scoring::mlpScore(table, *model.mlp, scores.data());
    }
    // Like feature extraction, the scorers report errors through the registry.
    if (base::currentError() != 0) return fail("eval: " + run.name + ": " + pendingErrorText());
    // Kept for every run, including single-class ones, for the group listing and the score table.
    scored.push_back({run.name, scores, {}});
    std::vector<ScoredSample> samples;
    for (std::size_t i = 0; i < entries.size(); ++i)
      samples.push_back({scores[i], entries[i].label, entries[i].material});
    PadMetrics metrics;
    if (!computePadMetrics(samples, scoring::kScoreThreshold, metrics)) {
      // One class only: its one error rate, overall and per set.
      if (plotPath) return fail("eval: a DET plot needs both live (label 1) and artificial (label 0) images");
      std::printf("%s at threshold %d: %zu %s images\n", run.name.c_str(), scoring::kScoreThreshold, samples.size(),
                  samples.front().label == 1 ? "live" : "attack");
      // One repeated "all" set name turns the per-set routine into a single overall line.
      printSetFigures(samples, std::vector<std::string>(samples.size(), "all"), scoring::kScoreThreshold, "  ");
      printSetFigures(samples, sets, scoring::kScoreThreshold, "  set ");
      printGroupsMostOftenWrong(entries, scored.back(), scoring::kScoreThreshold, kWrongGroupsListed, "  ");
      continue;
    }
    printPadMetrics(run.name, metrics);
    printSetFigures(samples, sets, scoring::kScoreThreshold, "  set ");
    printGroupsMostOftenWrong(entries, scored.back(), scoring::kScoreThreshold, kWrongGroupsListed, "  ");
    // Only runs with both classes contribute a curve; single-class runs continued above.
    curves.push_back({run.name, metrics.curve});
  }
  // Written after the loop, so the plot holds one curve per scored model.
  if (plotPath && !writeDetPlot(*plotPath, curves, error)) return fail("eval: " + error);
  if (scoresPath && !writeScoreTable(*scoresPath, entries, {}, scored, error)) return fail("eval: " + error);
  return std::fflush(stdout) == 0 ? 0 : fail("eval: cannot write to the standard output");
}

const CommandRegistration kEval({
    "eval",
    "presentation-attack metrics (APCER, BPCER, ACE, EER) of a model file on a manifest",
    "usage: ridgekit eval --model MODEL --manifest CSV [--mlp|--svm] [--dpi N] [--plot FILE]\n"
    "                     [--scores FILE] [--threads T] [--model-key FILE]\n"
    "\n"
    "Scores the images listed in CSV (columns file and label, as 'ridgekit synth'\n"
    "writes; optionally dpi, set and material) with each model in MODEL, each image\n"
    "resampled (to 500 dpi unless read at 425 to 575 dpi, then taken as read) and\n"
    "fitted to the model's size limits as scoreImageAtResolution does, and prints,\n"
    "at the threshold 500 (scores of 500 and more are taken as live): APCER\n"
    "(attack images accepted) per material, the worst and over all attacks; BPCER\n"
    "(live images refused); ACE = (worst APCER + BPCER) / 2; the lowest BPCER at\n"
    "which APCER over all attacks stays at or below 5 % and 1 %; and the equal\n"
    "error rate; then one line per set of the manifest and the groups (fingers or\n"
    "replicas) whose images are judged wrong most often.\n"
    "\n"
    "options:\n"
    "  --dpi N           resolution of images whose manifest row gives none, 100 to\n"
    "                    2000 (default 500)\n"
    "  --mlp             evaluate only the MLP\n"
    "  --svm             evaluate only the SVM scorer (neither flag: every model in MODEL)\n"
    "  --plot FILE       write a DET plot (APCER against BPCER, log scales, 0.1 % to\n"
    "                    100 %) as .svg, or as a .png or .bmp without text\n"
    "  --scores FILE     write every image's scores as CSV: file, label, set, group,\n"
    "                    then one column per model (mlp, svm)\n"
    "  --threads T       feature threads, 1 to 64 (default: the cores, at most 8)\n"
    "  --model-key FILE  read MODEL under the key pair in FILE\n",
    runEval,
});

}  // namespace
}  // namespace ridgekit::tools
