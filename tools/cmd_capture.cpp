// `ridgekit capture`: opens a reader, waits for a finger with a live status line,
// captures a good frame with the capture loop, writes it as an image file and
// optionally scores it with the bundled model (a simulated finger with the
// simulated reader's model).
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "imagefile/grey_image.h"
#include "imagefile/image_file.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/named_mutex.h"
#include "platform/terminal.h"
#include "ridgekit/reader.h"
#include "scoring/bundled_model.h"
#include "scoring/mlp_scorer.h"
#include "scoring/scoring_context.h"
#include "sim/sim_model.h"
#include "sim/sim_reader_bay.h"
#include "tools/args.h"
#include "tools/command.h"
#include "tools/image_errors.h"
#include "tools/scoring_session.h"
#include "tools/sim_capture.h"
#include "tools/ui_front.h"

namespace ridgekit::tools {
namespace {

constexpr char kUsage[] =
    "usage: ridgekit capture [--sim] [--reader N] [--timeout MS] [--quality Q]\n"
    "                        [--out FILE.png] [--score] [--preview]\n"
    "\n"
    "Opens a fingerprint reader, waits for a finger (a status line shows the frame\n"
    "count, the brightness level and the quality of the last frame), captures a\n"
    "300 x 400 image once a frame reaches the quality and writes it.\n"
    "\n"
    "  --sim          attach a simulated reader and place a simulated finger on it\n"
    "                 after a short delay (works on any machine; its time is simulated)\n"
    "  --reader N     reader index 0 to 9 (default 0)\n"
    "  --timeout MS   give up after this many milliseconds, 1 to 600000 (default 10000)\n"
    "  --quality Q    quality a frame must reach, 0 to 100 (default 50)\n"
    "  --out FILE     image file to write, .png or .bmp (default capture.png)\n"
    "  --score        score the image with the bundled model (with --sim: the\n"
    "                 simulated reader's model, models/simulated.rkm)\n"
    "  --preview      show the frames live in a window while capturing\n"
    "  --help         this text\n";

// The simulated finger arrives this long after the capture starts, so the wait is seen.
constexpr uint32_t kSimFingerDelayMs = 300;

struct LoopWatch {
  ReaderHandle* handle = nullptr;
  sim::SimReader* simReader = nullptr;        // placed after the delay when set
  platform::SimulatedClock* clock = nullptr;  // the simulated reader's clock, moved by the host's polls
  uint32_t start = 0;
  bool fingerPlaced = false;
  bool live = false;  // a terminal: redraw one status line
  int32_t frames = 0;
  int32_t bestQuality = 0;
};

int32_t RIDGEKIT_CALL onProgress(void* userData, void* record) {
  auto& w = *static_cast<LoopWatch*>(userData);
  const auto& p = *static_cast<const CaptureProgress*>(record);
  ++w.frames;
  if (w.clock != nullptr) w.clock->advance(1);
  if (p.quality > w.bestQuality) w.bestQuality = p.quality;
  if (w.simReader != nullptr && !w.fingerPlaced &&
      static_cast<uint32_t>(platform::tickCount() - w.start) >= kSimFingerDelayMs) {
    w.simReader->placeFinger();
    w.fingerPlaced = true;
  }
  if (w.live) {
    ReaderProperties props{};
    w.handle->ops->GetProperties(w.handle, &props);
    std::fprintf(stderr, "\rframe %4d  brightness level %3d  quality %3d%s   ", w.frames, props.brightnessLevel,
                 p.quality, p.status != 0 ? "  (frame failed)" : "");
    std::fflush(stderr);
  }
  // A frame that failed outright (not a missing or rejected finger) ends the capture:
  // retrying a failing reader until the time limit would only hide why.
  return p.status != 0 ? 1 : 0;
}

int runCapture(const std::vector<std::string>& argv) {
  Args args(argv, {"--reader", "--timeout", "--quality", "--out"}, {"--sim", "--score", "--preview"});
  const auto index = static_cast<uint16_t>(args.integer("--reader", 0, 0, sim::kSimReaderSlots - 1));
  const int64_t timeout = args.integer("--timeout", 10000, 1, 600000);
  const int64_t quality = args.integer("--quality", 50, 0, 100);
  if (!args.ok()) return fail("capture: " + args.error());
  if (!args.positional().empty()) return fail("capture: unexpected argument '" + args.positional().front() + "'");
  const std::string out = args.value("--out").value_or("capture.png");
  if (out.empty()) return fail("capture: --out needs a file name");
  // Checked before the finger is asked for, not after it was captured.
  std::string outError;
  if (!checkImageOutput(out, outError)) return fail("capture: " + outError);
  if (args.has("--preview")) {
    if (const std::string problem = userInterfaceProblem(); !problem.empty()) {
      return fail("capture: --preview: " + problem);
    }
  }

  std::optional<ScratchFolders> scratch;
  // A simulated reader runs on a simulated clock: its frames take their exposure time without
  // waiting, and a run gives the same image on every machine, however busy.
  platform::SimulatedClock clock;
  // On the heap, as in `dialog`: in a std::optional GCC at -O1 may warn that the
  // destructor reads an unset field.
  std::unique_ptr<platform::ScopedTimeSource> useClock;
  sim::SimReaderBay bay;
  std::shared_ptr<sim::SimReader> simReader;
  if (args.has("--sim")) {
    scratch.emplace();
    useClock = std::make_unique<platform::ScopedTimeSource>(clock);
    simReader = bay.attach(index);
    if (!simReader) return fail("capture: cannot attach simulated reader " + std::to_string(index));
    if (auto sensor = bay.sensorAt(index)) sensor->setFinger(1, sim::Placement{});
  }

  HandleCloser closer;
  if (CreateReaderHandle(0, &closer.handle) != 0) return fail("capture: cannot create a reader handle");
  ReaderHandle* h = closer.handle;
  const int32_t opened = h->ops->Open(h, index, 0);
  if (opened != 0) {
    return fail("capture: cannot open reader " + std::to_string(index) + ": " + captureStatusText(opened) +
                " (status " + std::to_string(opened) + ")");
  }
  ReaderProperties props{};
  h->ops->GetProperties(h, &props);
  if (props.width <= 0 || props.height <= 0) return fail("capture: the reader reports no image size");

  LoopWatch watch;
  watch.handle = h;
  watch.simReader = simReader.get();
  if (simReader) watch.clock = &clock;
  watch.live = platform::standardErrorIsTerminal();
  h->ops->SetCallback(h, ReaderCallbackProgress, onProgress, &watch);
  std::vector<uint8_t> buffer(static_cast<std::size_t>(props.width) * static_cast<std::size_t>(props.height));
  if (!watch.live) std::fprintf(stderr, "place a finger on reader %u ...\n", index);
  watch.start = platform::tickCount();
  const int32_t status = args.has("--preview")
                             ? captureLoopWithPreview(h, buffer.data(), static_cast<uint32_t>(timeout),
                                                      static_cast<int32_t>(quality), props.width, props.height)
                             : h->ops->CaptureLoopToContext(h, buffer.data(), static_cast<uint32_t>(timeout), nullptr,
                                                            nullptr, static_cast<int32_t>(quality));
  h->ops->SetCallback(h, ReaderCallbackProgress, nullptr, nullptr);
  if (watch.live) std::fprintf(stderr, "\n");
  if (status != 0) {
    return fail("capture: " + captureStatusText(status) + " (status " + std::to_string(status) + ", " +
                std::to_string(watch.frames) + " frames, best quality " + std::to_string(watch.bestQuality) + ")");
  }

  imagefile::GreyImage image(props.height, props.width);
  image.pixels = buffer;
  if (!imagefile::saveGreyImage(out, image)) return fail(imageFileFailure("capture", out));
  std::printf("captured a %d x %d image after %d frames: %s\n", props.width, props.height, watch.frames, out.c_str());

  if (args.has("--score")) {
    const ScoringSession scoringSession;
    // A simulated finger is judged by the simulated reader's own model.
    const std::string model =
        simReader ? scoring::bundledModelPath(sim::kSimulatedReaderModel) : scoring::bundledModelPath();
    if (scoring::loadModelFile(model) != 0) return fail("capture: " + pendingErrorText());
    const int32_t score = scoring::scoreImage(image.pixels.data(), image.rows, image.cols, scoring::kSelectMlp);
    if (score < 0) return fail("capture: scoring " + out + ": " + pendingErrorText());
    std::printf("score %d of 1000: %s (500 or more means a live finger)\n", score,
                score >= scoring::kScoreThreshold ? "live finger" : "artificial finger");
  }
  return std::fflush(stdout) == 0 ? 0 : fail("capture: cannot write to the standard output");
}

const CommandRegistration registration({"capture", "capture a fingerprint from a reader (or a simulated one)", kUsage,
                                        runCapture});

}  // namespace
}  // namespace ridgekit::tools
