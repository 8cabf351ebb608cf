// `ridgekit score`: scores fingerprint images with a model file (the bundled
// one by default), one line per image.
#include <cstdio>
#include <string>
#include <vector>

#include "base/error_registry.h"
#include "imagefile/grey_image.h"
#include "imagefile/image_file.h"
#include "scoring/bundled_model.h"
#include "scoring/mlp_scorer.h"
#include "scoring/resample.h"
#include "scoring/resolution_scoring.h"
#include "scoring/scoring_context.h"
#include "tools/args.h"
#include "tools/command.h"
#include "tools/image_errors.h"
#include "tools/model_key_option.h"
#include "tools/score_input.h"
#include "tools/scoring_session.h"

namespace ridgekit::tools {
namespace {

int runScore(const std::vector<std::string>& argv) {
  Args args(argv, {"--model", "--model-key", "--dpi"}, {"--svm", "--mlp"});
  const int64_t dpi = args.integer("--dpi", scoring::kStandardDpi, scoring::kMinDpi, scoring::kMaxDpi);
  if (!args.ok()) return fail("score: " + args.error());
  if (args.positional().empty()) return fail("score: expected at least one IMAGE (run 'ridgekit score --help')");
  if (args.has("--svm") && args.has("--mlp")) return fail("score: give --mlp or --svm, not both");
  std::string error;
  if (!applyModelKeyOption(args.value("--model-key"), "score", error)) return fail(error);
  const auto modelOption = args.value("--model");
  if (modelOption && modelOption->empty()) return fail("score: --model needs a file name");
  const std::string modelPath = modelOption ? *modelOption : scoring::bundledModelPath();
  const int32_t selector = args.has("--svm") ? scoring::kSelectSvm : scoring::kSelectMlp;

  const ScoringSession scoringSession;
  if (scoring::loadModelFile(modelPath) != 0) return fail("score: " + pendingErrorText());
  for (const std::string& path : args.positional()) {
    imagefile::GreyImage image;
    if (!loadImageToScore(path, static_cast<int32_t>(dpi), image)) return fail(imageFileFailure("score", path));
    const int32_t score = scoring::scoreImageAtResolution(image.pixels.data(), image.rows, image.cols,
                                                          static_cast<int32_t>(dpi), selector);
    if (score < 0) {
      const std::string why = pendingErrorText();
      return fail("score: " + (why.find(path) == std::string::npos ? path + ": " + why : why));
    }
    std::printf("%s\t%d\t%s\n", path.c_str(), score, score >= scoring::kScoreThreshold ? "live" : "artificial");
  }
  return std::fflush(stdout) == 0 ? 0 : fail("score: cannot write to the standard output");
}

const CommandRegistration kScore({
    "score",
    "score fingerprint images (0..1000, higher = more likely a live finger)",
    "usage: ridgekit score [--model FILE] [--mlp|--svm] [--dpi N] [--model-key FILE] IMAGE...\n"
    "\n"
    "Scores each 8-bit grey IMAGE (.bmp or .png) with a model file and prints\n"
    "one line per image: file, TAB, score 0..1000, TAB, live (score 500 or more)\n"
    "or artificial. Each image is resampled from its resolution to 500 dpi and\n"
    "fitted to the sizes the model accepts (cropped over the finger, or padded\n"
    "with its background). A palette image whose palette is grey is scored as\n"
    "the grey levels its palette gives (not its index bytes). An image too small\n"
    "for the model is refused from its header, before it is decoded. Stops with\n"
    "exit 1 at the first image that cannot be scored.\n"
    "\n"
    "options:\n"
    "  --dpi N           the images' resolution, 100 to 2000 (default 500)\n"
    "  --model FILE      the model file (default: the bundled model)\n"
    "  --mlp             score with the file's MLP (the default)\n"
    "  --svm             score with the file's SVM scorer\n"
    "  --model-key FILE  read the model file under the key pair in FILE\n",
    runScore,
});

}  // namespace
}  // namespace ridgekit::tools
