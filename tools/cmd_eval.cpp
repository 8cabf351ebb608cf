// `ridgekit eval`: presentation-attack metrics of a model file's models on
// the images of a manifest, and a DET plot.
#include <cstdio>
#include <string>
#include <vector>

#include "base/error_registry.h"
#include "model/model_file.h"
#include "model/size_limits.h"
#include "scoring/mlp_scorer.h"
#include "scoring/svm_scorer.h"
#include "tools/args.h"
#include "tools/command.h"
#include "tools/det_plot.h"
#include "tools/feature_batch.h"
#include "tools/manifest.h"
#include "tools/model_key_option.h"
#include "tools/pad_metrics.h"

namespace ridgekit::tools {
namespace {

double percent(double rate) { return 100.0 * rate; }

void printMetrics(const std::string& name, const PadMetrics& m) {
  std::printf("%s at threshold %d: %d live, %d attack images\n", name.c_str(), m.threshold, m.bonaFide, m.attacks);
  for (const MaterialRate& r : m.apcerByMaterial) {
    std::printf("  APCER %-18s %6.2f %%  (%d/%d)\n", r.material.c_str(), percent(r.rate()), r.accepted, r.total);
  }
  std::printf("  APCER worst              %6.2f %%\n", percent(m.apcerWorst));
  std::printf("  APCER all attacks        %6.2f %%\n", percent(m.apcerPooled));
  std::printf("  BPCER                    %6.2f %%\n", percent(m.bpcer));
  std::printf("  ACE                      %6.2f %%  ((APCER worst + BPCER) / 2)\n", percent(m.ace));
  std::printf("  BPCER at APCER 5 %%       %6.2f %%\n", percent(m.bpcerAtApcer5));
  std::printf("  BPCER at APCER 1 %%       %6.2f %%\n", percent(m.bpcerAtApcer1));
  std::printf("  EER                      %6.2f %%  (threshold %d)\n", percent(m.eer), m.eerThreshold);
}

int runEval(const std::vector<std::string>& argv) {
  Args args(argv, {"--model", "--manifest", "--plot", "--threads", "--model-key"}, {"--mlp", "--svm"});
  const int64_t threads = args.integer("--threads", defaultThreadCount(), 1, 64);
  if (!args.ok()) return fail("eval: " + args.error());
  if (!args.positional().empty()) return fail("eval: unexpected argument '" + args.positional().front() + "'");
  const auto modelPath = args.value("--model");
  const auto manifestPath = args.value("--manifest");
  if (!modelPath || modelPath->empty()) return fail("eval: --model is required (run 'ridgekit eval --help')");
  if (!manifestPath || manifestPath->empty()) return fail("eval: --manifest is required (run 'ridgekit eval --help')");
  const auto plotPath = args.value("--plot");
  if (plotPath && plotPath->empty()) return fail("eval: --plot needs a file name");
  if (plotPath && !detPlotFormatKnown(*plotPath))
    return fail("eval: plot file " + *plotPath + " must end in .svg, .png or .bmp");
  std::string error;
  if (!applyModelKeyOption(args.value("--model-key"), "eval", error)) return fail(error);
  const bool onlyOne = args.has("--mlp") != args.has("--svm");
  const bool wantMlp = !onlyOne || args.has("--mlp");
  const bool wantSvm = !onlyOne || args.has("--svm");

  model::ModelFileContents model;
  if (!model::loadModelFileContents(*modelPath, model::ModelSections{}, model)) {
    return fail("eval: " + pendingErrorText());
  }
  if (!model.limits) return fail("eval: " + *modelPath + " holds no size limits");
  if (wantMlp && !wantSvm && !model.mlp) return fail("eval: " + *modelPath + " holds no MLP model");
  if (wantSvm && !wantMlp && !model.svm) return fail("eval: " + *modelPath + " holds no SVM scorer");

  std::vector<ManifestEntry> entries;
  if (!readManifest(*manifestPath, entries, error)) return fail("eval: " + error);
  std::vector<std::string> paths;
  for (const ManifestEntry& e : entries) paths.push_back(e.path);
  model::FeatureTable table;
  model::SizeLimits seen;
  if (!computeFeatureBatch(paths, static_cast<int32_t>(threads), "features", table, seen, error)) {
    return fail("eval: " + error);
  }
  // Images the model would refuse to score cannot be judged by it.
  const model::SizeLimits& accepted = *model.limits;
  if (seen.minRows < accepted.minRows || seen.maxRows > accepted.maxRows || seen.minCols < accepted.minCols ||
      seen.maxCols > accepted.maxCols) {
    return fail("eval: some images of " + *manifestPath + " lie outside the model's size limits");
  }

  struct Run {
    std::string name;
    bool svm;
  };
  std::vector<Run> runs;
  if (wantMlp && model.mlp) runs.push_back({"MLP", false});
  if (wantSvm && model.svm) runs.push_back({"SVM", true});
  std::vector<DetCurve> curves;
  for (const Run& run : runs) {
    std::vector<int32_t> scores(static_cast<std::size_t>(table.samples), 0);
    if (run.svm) {
      scoring::svmScore(table, *model.svm, scores.data());
    } else {
      scoring::mlpScore(table, *model.mlp, scores.data());
    }
    if (base::currentError() != 0) return fail("eval: " + run.name + ": " + pendingErrorText());
    std::vector<ScoredSample> samples;
    for (std::size_t i = 0; i < entries.size(); ++i)
      samples.push_back({scores[i], entries[i].label, entries[i].material});
    PadMetrics metrics;
    if (!computePadMetrics(samples, scoring::kScoreThreshold, metrics)) {
      return fail("eval: " + *manifestPath + " needs both live (label 1) and artificial (label 0) images");
    }
    printMetrics(run.name, metrics);
    curves.push_back({run.name, metrics.curve});
  }
  if (plotPath && !writeDetPlot(*plotPath, curves, error)) return fail("eval: " + error);
  return std::fflush(stdout) == 0 ? 0 : fail("eval: cannot write to the standard output");
}

const CommandRegistration kEval({
    "eval",
    "presentation-attack metrics (APCER, BPCER, ACE, EER) of a model file on a manifest",
    "usage: ridgekit eval --model MODEL --manifest CSV [--mlp|--svm] [--plot FILE] [--threads T]\n"
    "                     [--model-key FILE]\n"
    "\n"
    "Scores the images listed in CSV (the manifest.csv of 'ridgekit synth') with each\n"
    "model in MODEL and prints, at the threshold 500 (scores of 500 and more are\n"
    "taken as live): APCER (attack images accepted) per material, the worst and over\n"
    "all attacks; BPCER (live images refused); ACE = (worst APCER + BPCER) / 2; the\n"
    "lowest BPCER at which APCER over all attacks stays at or below 5 % and 1 %; and\n"
    "the equal error rate.\n"
    "\n"
    "options:\n"
    "  --mlp             evaluate only the MLP\n"
    "  --svm             evaluate only the SVM scorer (neither flag: every model in MODEL)\n"
    "  --plot FILE       write a DET plot (APCER against BPCER, log scales, 0.1 % to\n"
    "                    100 %) as .svg, or as a .png or .bmp without text\n"
    "  --threads T       feature threads, 1 to 64 (default: the cores, at most 8)\n"
    "  --model-key FILE  read MODEL under the key pair in FILE\n",
    runEval,
});

}  // namespace
}  // namespace ridgekit::tools
