// `ridgekit capture-eval`: captures simulated live fingers and replicas through the
// real capture loop of a simulated reader, scores every capture with the simulated
// reader's model and prints the presentation-attack figures.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/error_registry.h"
#include "imagefile/grey_image.h"
#include "imagefile/image_file.h"
#include "platform/clock.h"
#include "platform/terminal.h"
#include "scoring/bundled_model.h"
#include "scoring/mlp_scorer.h"
#include "scoring/scoring_context.h"
#include "sim/sim_model.h"
#include "tools/args.h"
#include "tools/command.h"
#include "tools/image_errors.h"
#include "tools/pad_metrics.h"
#include "tools/scoring_session.h"
#include "tools/sim_capture.h"

namespace ridgekit::tools {
namespace {

constexpr char kUsage[] =
    "usage: ridgekit capture-eval --sim [--count N] [--seed S] [--reader N] [--timeout MS]\n"
    "                             [--quality Q] [--save DIR] [--sensor STYLE] [--model FILE]\n"
    "\n"
    "Captures N simulated live fingers and N replicas (the replica materials in\n"
    "turn) through the capture loop of a simulated reader, scores each capture with\n"
    "the simulated reader's model (models/simulated.rkm, or FILE) and prints APCER\n"
    "per material, BPCER and ACE at the model's threshold (500) over the captured\n"
    "images; captures that fail (no frame good enough within the time limit) are\n"
    "counted apart, per class. The same seed gives the same fingers and figures on\n"
    "every machine.\n"
    "\n"
    "  --sim          use a simulated reader (required: the fingers are simulated)\n"
    "  --count N      captures of each class, 1 to 5000 (default 50)\n"
    "  --seed S       seed of the fingers and their placement, 0 to 2^31 (default 1)\n"
    "  --reader N     simulated reader index 0 to 9 (default 0)\n"
    "  --timeout MS   time limit of each capture, 1 to 600000 (default 10000)\n"
    "  --quality Q    quality a frame must reach, 0 to 100 (default 50)\n"
    "  --save DIR     also write every captured image into DIR, named after its\n"
    "                 material and capture number from 1 (live-0001.png,\n"
    "                 glossy-0002.png, ...); failed captures write nothing\n"
    "  --sensor S     the look of the prints on the glass: a sensor style of\n"
    "                 'ridgekit synth' (default reader)\n"
    "  --model FILE   score with this model file instead of the simulated reader's\n"
    "  --help         this text\n";

// Turns a rate from 0 to 1 into the printed percent; for example, 0.025 gives 2.5.
double percent(double rate) { return 100.0 * rate; }

int runCaptureEval(const std::vector<std::string>& argv) {
  // --sim is the only flag; every other option takes a value.
  Args args(argv, {"--count", "--seed", "--reader", "--timeout", "--quality", "--save", "--sensor", "--model"},
            {"--sim"});
  const int64_t count = args.integer("--count", 50, 1, 5000);
  // The upper bound is inclusive, so a seed of 2^31 (2147483648) is accepted.
  const int64_t seed = args.integer("--seed", 1, 0, int64_t{1} << 31);
  // The range check runs on the 64-bit value, so the cast to uint16_t only ever sees an index
  // between 0 and kSimReaderSlots - 1.
  const auto index = static_cast<uint16_t>(args.integer("--reader", 0, 0, sim::kSimReaderSlots - 1));
  const int64_t timeout = args.integer("--timeout", 10000, 1, 600000);
  const int64_t quality = args.integer("--quality", 50, 0, 100);
  if (!args.ok()) return fail("capture-eval: " + args.error());
  if (!args.positional().empty()) {
    return fail("capture-eval: unexpected argument '" + args.positional().front() + "'");
  }
  // Checked after the option errors, so a malformed option is reported before a missing --sim.
  if (!args.has("--sim")) return fail("capture-eval: --sim is required (the fingers are simulated)");
  const std::string sensorName = args.value("--sensor").value_or("reader");
  const std::optional<sim::SensorStyleId> sensor = sim::sensorStyleNamed(sensorName);
  if (!sensor) return fail("capture-eval: unknown sensor style '" + sensorName + "' (run 'ridgekit synth --help')");
  // Without --model, the simulated reader's bundled model does the scoring.
  const std::string modelPath = args.value("--model").value_or(scoring::bundledModelPath(sim::kSimulatedReaderModel));
  const std::optional<std::string> saveDir = args.value("--save");
  if (saveDir) {
    if (saveDir->empty()) return fail("capture-eval: --save needs a folder");
    std::error_code ec;
    // The is_directory check also refuses a --save path that exists but is not a folder.
    std::filesystem::create_directories(*saveDir, ec);
    if (ec || !std::filesystem::is_directory(*saveDir)) {
      return fail("capture-eval: cannot make folder " + *saveDir + ": " + ec.message());
    }
  }

  // The model loads before the reader opens, so a bad model file ends the run before any capture.
  const ScoringSession scoringSession;
  if (scoring::loadModelFile(modelPath) != 0) return fail("capture-eval: " + pendingErrorText());

  // Simulated time: frames take their exposure time without waiting.
  ScratchFolders scratch;
  platform::SimulatedClock clock;
  // The clock and its scope are declared before the session, so the session is destroyed first,
  // while the simulated clock is still the time source.
  platform::ScopedTimeSource useClock(clock);
  SimCaptureSession session;
  const int32_t opened = session.open(index);
  if (opened != 0) {
    return fail("capture-eval: cannot open simulated reader " + std::to_string(index) + ": " +
                captureStatusText(opened) + " (status " + std::to_string(opened) + ")");
  }

  const bool live = platform::standardErrorIsTerminal();
  // count is at most 5000, so total is at most 10000 and fits in int32_t.
  const int32_t total = static_cast<int32_t>(2 * count);
  std::vector<ScoredSample> samples;
  int32_t failedLive = 0;
  int32_t failedArtificial = 0;
  int64_t frames = 0;
  // Counts failures of both classes together, only for the non-terminal progress line.
  int32_t failedNow = 0;
  for (int32_t i = 0; i < total; ++i) {
    // The finger depends only on the seed and the attempt index, so a rerun with the same seed
    // repeats every capture. The --sensor style replaces the finger's own.
    SimFingerSpec finger = evaluationFinger(static_cast<uint64_t>(seed), i);
    finger.sensor = *sensor;
    const SimCaptureResult r = session.capture(finger, static_cast<uint32_t>(timeout), static_cast<int32_t>(quality));
    frames += r.frames;
    ScoredSample sample;
    // Label 1 marks a live finger and 0 a replica, the convention the metrics use.
    sample.label = sim::isLive(finger.material) ? 1 : 0;
    sample.material = sim::materialName(finger.material);
    if (r.status != 0) {
      // Picks the counter of the finger's class and increments it.
      ++(sample.label == 1 ? failedLive : failedArtificial);
      ++failedNow;
      // On a terminal, the leading newline ends the status line redrawn with '\r', so the message
      // gets its own line.
      std::fprintf(stderr, "%scapture %d (%s): %s (status %d)\n", live ? "\n" : "", i + 1, sample.material.c_str(),
                   captureStatusText(r.status).c_str(), r.status);
    } else {
      // Scored as 400 rows of 300 columns, the shape of a simulated capture.
      sample.score = scoring::scoreImage(r.image.data(), 400, 300, scoring::kSelectMlp);
      // Only a no-fingerprint error turns into a failed capture. Any other scoring error ends the
      // whole run.
      if (sample.score < 0 && base::currentError() == base::kNoFingerprint) {
        // A capture without a print is a failed capture, not a score.
        ++(sample.label == 1 ? failedLive : failedArtificial);
        ++failedNow;
        std::fprintf(stderr, "%scapture %d (%s): %s\n", live ? "\n" : "", i + 1, sample.material.c_str(),
                     pendingErrorText().c_str());
      } else if (sample.score < 0) {
        return fail("capture-eval: scoring capture " + std::to_string(i + 1) + ": " + pendingErrorText());
      }
      // Images that failed to capture or had no print are never written.
      if (saveDir && sample.score >= 0) {
        char name[64];
        // For example, attempt index 0 of a live finger gives "live-0001.png". The width of 4 is a
        // minimum, so attempt 10000 gives five digits.
        std::snprintf(name, sizeof name, "%s-%04d.png", sample.material.c_str(), i + 1);
        const std::string path = (std::filesystem::path(*saveDir) / name).string();
        imagefile::GreyImage image(400, 300);
        image.pixels = r.image;
        if (!imagefile::saveGreyImage(path, image)) return fail(imageFileFailure("capture-eval", path));
      }
    }
    // Only captures that were both taken and scored reach the metrics; the others were counted as
    // failed above.
    if (r.status == 0 && sample.score >= 0) samples.push_back(sample);
    if (live) {
      std::fprintf(stderr, "\rcapture %d of %d  %-8s frames %3d  quality %3d  score %4d   ", i + 1, total,
                   sample.material.c_str(), r.frames, r.quality, sample.score);
      std::fflush(stderr);
    } else if ((i + 1) % 10 == 0 || i + 1 == total) {
      // Attempts, not successes: a failed capture is counted apart.
      std::fprintf(stderr, "%d of %d captures done, %d failed\n", i + 1, total, failedNow);
    }
  }
  if (live) std::fprintf(stderr, "\n");

  // The frame average divides by all attempts, failed ones included.
  std::printf("%lld live and %lld artificial fingers (seed %lld, reader %u, quality %lld), %.1f frames a capture\n",
              static_cast<long long>(count), static_cast<long long>(count), static_cast<long long>(seed), index,
              static_cast<long long>(quality), static_cast<double>(frames) / total);
  std::printf("  failed captures  live %d, artificial %d\n", failedLive, failedArtificial);
  PadMetrics m;
  // Refuses when a class has too few scored captures; the failed-capture line is already printed,
  // so the cause stays visible.
  if (!computePadMetrics(samples, scoring::kScoreThreshold, m)) {
    return fail("capture-eval: too few captures of a class to measure");
  }
  std::printf("  scored captures  live %d, artificial %d\n", m.bonaFide, m.attacks);
  for (const MaterialRate& r : m.apcerByMaterial) {
    std::printf("  APCER %-10s %6.2f %%  (%d/%d)\n", r.material.c_str(), percent(r.rate()), r.accepted, r.total);
  }
  std::printf("  APCER worst      %6.2f %%\n", percent(m.apcerWorst));
  std::printf("  BPCER            %6.2f %%\n", percent(m.bpcer));
  // For example, an APCER worst of 4 % and a BPCER of 2 % give an ACE of 3 %.
  std::printf("  ACE              %6.2f %%  ((APCER worst + BPCER) / 2)\n", percent(m.ace));
  return std::fflush(stdout) == 0 ? 0 : fail("capture-eval: cannot write to the standard output");
}

// Registers the command under "capture-eval" when the program starts.
const CommandRegistration registration({"capture-eval",
                                        "capture simulated live and artificial fingers and measure APCER, BPCER, ACE",
                                        kUsage, runCaptureEval});

}  // namespace
}  // namespace ridgekit::tools
