// `ridgekit score`: scores fingerprint images with a model file (the bundled
// one by default), one line per image.
#include <cstdio>
#include <string>
#include <vector>

#include "base/error_registry.h"
#include "base/text_routines.h"
#include "imagefile/grey_image.h"
#include "imagefile/image_file.h"
#include "scoring/batch_scoring.h"
#include "scoring/bundled_model.h"
#include "scoring/mlp_scorer.h"
#include "scoring/resample.h"
#include "scoring/resolution_scoring.h"
#include "scoring/scoring_context.h"
#include "tools/args.h"
#include "tools/command.h"
#include "tools/feature_batch.h"
#include "tools/image_errors.h"
#include "tools/model_key_option.h"
#include "tools/scoring_session.h"

namespace ridgekit::tools {
namespace {

int runScore(const std::vector<std::string>& argv) {
  Args args(argv, {"--model", "--model-key", "--dpi", "--threads"}, {"--svm", "--mlp"});
  // Both integers are read before `args.ok()` is tested, so that one test covers a bad or
  // out-of-range `--dpi` or `--threads` as well as unknown options.
  const int64_t dpi = args.integer("--dpi", scoring::kStandardDpi, scoring::kMinDpi, scoring::kMaxDpi);
  const int64_t threads = args.integer("--threads", defaultThreadCount(), 1, 64);
  if (!args.ok()) return fail("score: " + args.error());
  // The images to score are the positional arguments. An empty list is a usage mistake, so the
  // message points to the help text.
  if (args.positional().empty()) return fail("score: expected at least one IMAGE (run 'ridgekit score --help')");
  // The two scorer flags exclude each other. With neither flag, the MLP is chosen below.
  if (args.has("--svm") && args.has("--mlp")) return fail("score: give --mlp or --svm, not both");
  std::string error;
  // The key option is applied before the model is loaded, because the key pair it names is what
  // the model file is read under.
  if (!applyModelKeyOption(args.value("--model-key"), "score", error)) return fail(error);
  const auto modelOption = args.value("--model");
  // An explicit empty `--model` is refused rather than falling back to the bundled model, which
  // would quietly score with a model the user did not ask for.
  if (modelOption && modelOption->empty()) return fail("score: --model needs a file name");
  const std::string modelPath = modelOption ? *modelOption : scoring::bundledModelPath();
  const int32_t selector = args.has("--svm") ? scoring::kSelectSvm : scoring::kSelectMlp;

  const ScoringSession scoringSession;
  // A nonzero return means the model could not be loaded. Its reason is taken from the pending
  // error text, so nothing is scored and the run ends with 1.
  if (scoring::loadModelFile(modelPath) != 0) return fail("score: " + pendingErrorText());
  const std::vector<std::string>& paths = args.positional();
  // The callback gets the image's index into `paths`, so each printed row names the file it
  // belongs to. `failed` is the count of images that produced an error.
  const std::size_t failed = scoring::scoreImageFiles(
      paths, static_cast<int32_t>(dpi), selector, static_cast<int32_t>(threads),
      [&](std::size_t i, const scoring::ImageScore& result) {
        // A failed image prints one error line and no row, and the remaining images are still
        // scored.
        if (!result.error.empty()) {
          fail("score: " + result.error);
          return;
        }
        // A name with a TAB or a line break would forge columns or rows.
        std::printf("%s\t%d\t%s\n", base::escapeControlCharacters(paths[i]).c_str(), result.score,
                    result.score >= scoring::kScoreThreshold ? "live" : "artificial");
      });
  // Buffered rows may only fail to be written when they are flushed (a closed pipe, a full disk),
  // so this flush is where a write error shows up.
  if (std::fflush(stdout) != 0) return fail("score: cannot write to the standard output");
  // With 3 images, 3 failures give 1, 1 failure gives the partial-failure status, and 0 failures
  // give 0. A single failing image also gives 1.
  if (failed == paths.size()) return 1;  // nothing scored: a plain failure, as for a single image
  return failed == 0 ? 0 : kSomeImagesFailed;
}

const CommandRegistration kScore({
    "score",
    "score fingerprint images (0..1000, higher = more likely a live finger)",
    "usage: ridgekit score [--model FILE] [--mlp|--svm] [--dpi N] [--model-key FILE] IMAGE...\n"
    "\n"
    "Scores each 8-bit grey IMAGE (.bmp or .png) with a model file and prints\n"
    "one line per image, in the order given: file, TAB, score 0..1000, TAB, live\n"
    "(score 500 or more) or artificial. Control characters in a file name are\n"
    "shown as escapes (\\t, \\n, \\xHH). Each image is resampled from its\n"
    "resolution to 500 dpi (one read at 425 to 575 dpi is taken as read, since\n"
    "resampling would smooth away the fine texture the models judge) and fitted\n"
    "to the sizes the model accepts (cropped over the finger, or padded with\n"
    "its background). An image that cannot be\n"
    "read or scored is reported on the standard error as one line (file and\n"
    "reason) and the others are still scored. A palette image whose palette is\n"
    "grey is scored as the grey levels its palette gives (not its index bytes).\n"
    "An image too small for the model is refused from its header, before it is\n"
    "decoded.\n"
    "\n"
    "exit status: 0 every image scored, 2 some images could not be scored\n"
    "(the others were), 1 nothing scored (no image could be, a usage mistake,\n"
    "or the model could not be loaded).\n"
    "\n"
    "options:\n"
    "  --dpi N           the images' resolution, 100 to 2000 (default 500)\n"
    "  --model FILE      the model file (default: the bundled model)\n"
    "  --mlp             score with the file's MLP (the default)\n"
    "  --svm             score with the file's SVM scorer\n"
    "  --model-key FILE  read the model file under the key pair in FILE\n"
    "  --threads T       images scored at once, 1 to 64 (default: the cores, at\n"
    "                    most 8); the output is the same for every count\n",
    runScore,
});

}  // namespace
}  // namespace ridgekit::tools
