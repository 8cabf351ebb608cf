// `ridgekit dialog`: opens a reader (or a simulated one) and shows its settings
// dialog through the reader's own show-dialog operation.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "ridgekit/reader.h"
#include "sim/sim_reader_bay.h"
#include "tools/args.h"
#include "tools/command.h"
#include "tools/sim_capture.h"
#include "tools/ui_front.h"

#if defined(RIDGEKIT_HAVE_QT)
#include "ui/qt/dialog_automation.h"
#include "ui/qt/qt_front.h"
#endif

namespace ridgekit::tools {
namespace {

// Usage text printed for --help; the registration at the end of the file passes it on together
// with runDialog.
constexpr char kUsage[] =
    "usage: ridgekit dialog [--sim] [--reader N] [--test-capture] [--screenshot FILE.png]\n"
    "\n"
    "Opens a fingerprint reader and shows its settings dialog: the brightness level\n"
    "and the other sensor values as sliders, a test capture with its picture, and an\n"
    "automatic brightness search. OK keeps the settings, Cancel restores them.\n"
    "\n"
    "  --sim             attach a simulated reader with a finger on it (any machine)\n"
    "  --reader N        reader index 0 to 9 (default 0)\n"
    "  --test-capture    press Test capture as soon as the dialog is up\n"
    "  --screenshot F    save a picture of the dialog as PNG file F, then cancel it\n"
    "                    (with QT_QPA_PLATFORM=offscreen no display is needed)\n"
    "  --help            this text\n";

// Checks the options and that a user interface can run, optionally sets up a simulated reader,
// then opens reader `index` through a fresh handle. Only in a Qt build does it show the dialog and
// print the brightness level; otherwise it returns once the reader is open.
int runDialog(const std::vector<std::string>& argv) {
  Args args(argv, {"--reader", "--screenshot"}, {"--sim", "--test-capture"});
  // The upper bound is the bay's slot count minus one, so `index` always names an existing slot.
  // For example, with ten slots, --reader 10 is out of range.
  const auto index = static_cast<uint16_t>(args.integer("--reader", 0, 0, sim::kSimReaderSlots - 1));
  if (!args.ok()) return fail("dialog: " + args.error());
  if (!args.positional().empty()) return fail("dialog: unexpected argument '" + args.positional().front() + "'");
  const std::string screenshot = args.value("--screenshot").value_or("");
  // An empty file name is refused here, because an empty `screenshot` means "no screenshot" in the
  // automation settings and in the check after the dialog.
  if (args.has("--screenshot") && screenshot.empty()) return fail("dialog: --screenshot needs a file name");
  // Runs before any reader is touched, so a missing display fails without opening anything.
  if (const std::string problem = userInterfaceProblem(); !problem.empty()) return fail("dialog: " + problem);

  // These three objects and the bay are declared in this order, so the bay is destroyed first,
  // then the time source, and only then the clock it was pointed at.
  std::optional<ScratchFolders> scratch;
  platform::SimulatedClock clock;
  // On the heap rather than in a std::optional: GCC at -O1 cannot follow the
  // optional's engaged flag and warns that the destructor may read an unset field.
  std::unique_ptr<platform::ScopedTimeSource> useClock;
  sim::SimReaderBay bay;
  // For --sim: make the scratch folders, route time through the simulated clock, attach a reader
  // in slot `index`, and put a finger on it.
  if (args.has("--sim")) {
    scratch.emplace();
    useClock = std::make_unique<platform::ScopedTimeSource>(clock);
    auto reader = bay.attach(index);
    if (!reader) return fail("dialog: cannot attach simulated reader " + std::to_string(index));
    // `sensorAt` can give nothing; then no finger is set on the sensor, but the reader still gets
    // placeFinger.
    if (auto sensor = bay.sensorAt(index)) sensor->setFinger(1, sim::Placement{});
    reader->placeFinger();
  }

  // The handle stays in `closer` for the rest of the function, so every early return below still
  // passes through its lifetime.
  HandleCloser closer;
  if (CreateReaderHandle(0, &closer.handle) != 0) return fail("dialog: cannot create a reader handle");
  ReaderHandle* h = closer.handle;
  // Opened by the same index as the bay slot, so with --sim this is the simulated reader attached
  // above.
  const int32_t opened = h->ops->Open(h, index, 0);
  if (opened != 0) {
    return fail("dialog: cannot open reader " + std::to_string(index) + " (status " + std::to_string(opened) + ")");
  }

#if defined(RIDGEKIT_HAVE_QT)
  // The application must exist and the presenter must be installed before ShowCaptureDialog runs;
  // the presenter is removed again right after.
  ui::qt::ensureApplication();
  ui::qt::installDialogPresenter();
  int32_t status = 0;
  // The lambda writes the dialog's status through the captured reference. The returned flag tells
  // whether a requested screenshot was saved.
  const bool saved = ui::qt::runWithAutomation({args.has("--test-capture"), screenshot},
                                               [&] { status = h->ops->ShowCaptureDialog(h, nullptr); });
  ui::qt::removeDialogPresenter();
  // The dialog status is checked first, since a screenshot only matters if the dialog was actually
  // shown.
  if (status != 0) return fail("dialog: the dialog could not be shown (status " + std::to_string(status) + ")");
  if (!screenshot.empty()) {
    if (!saved) return fail("dialog: cannot write the screenshot " + screenshot);
    std::printf("screenshot written: %s\n", screenshot.c_str());
  }
  // Read after the dialog has closed, so the printed level reflects what OK kept or what Cancel
  // restored.
  ReaderProperties props{};
  h->ops->GetProperties(h, &props);
  std::printf("dialog closed; brightness level %d\n", props.brightnessLevel);
#endif
  // A failed flush of the standard output turns into a failure status instead of being lost.
  return std::fflush(stdout) == 0 ? 0 : fail("dialog: cannot write to the standard output");
}

// A namespace-scope object, so the command is registered during static initialisation, before main
// runs.
const CommandRegistration registration({"dialog", "show a reader's settings dialog (or a simulated reader's)", kUsage,
                                        runDialog});

}  // namespace
}  // namespace ridgekit::tools
