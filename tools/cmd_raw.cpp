// `ridgekit raw`: captures one raw sensor frame from a simulated reader and
// writes it beside its corrected image, so both can be looked at.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "imagefile/grey_image.h"
#include "imagefile/image_file.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "reader/calibration.h"
#include "reader/geometry_map.h"
#include "reader/image_correction.h"
#include "reader/sensor_window.h"
#include "reader/status_codes.h"
#include "sim/sim_frame.h"
#include "sim/sim_reader_bay.h"
#include "tools/args.h"
#include "tools/command.h"
#include "tools/image_errors.h"
#include "transport/direct_transport.h"

namespace ridgekit::tools {
namespace {

// Passed as the help text of the command's registration at the bottom of this file; it spells out
// the accepted ranges that the option parsing in runRaw enforces.
constexpr char kUsage[] =
    "usage: ridgekit raw --sim --out PREFIX [--reader N] [--finger S | --no-finger]\n"
    "                    [--offset-x DX] [--offset-y DY] [--rotation DEG] [--pressure P]\n"
    "                    [--exposure E] [--gain G]\n"
    "\n"
    "Attaches a simulated reader, places a synthetic finger on its glass, reads one\n"
    "raw frame and corrects it with the reader's calibration. Writes PREFIX-raw.png\n"
    "(the sensor's colour mosaic as it arrives, one byte per pixel, window size),\n"
    "PREFIX-grey.png (mosaic to grey and flipped, what the correction reads) and\n"
    "PREFIX-corrected.png (the 300 x 400 output image).\n"
    "\n"
    "  --sim          use a simulated reader (the only kind this command drives so far)\n"
    "  --out PREFIX   path prefix of the three PNG files\n"
    "  --reader N     simulated reader 0 to 9; each has other optics (default 0)\n"
    "  --finger S     seed of the synthetic finger, 1 to 2147483647 (default 1)\n"
    "  --no-finger    read the empty glass\n"
    "  --offset-x DX  finger offset from the glass centre, -100 to 100 pixels (default 0)\n"
    "  --offset-y DY  the same downwards (default 0)\n"
    "  --rotation DEG finger rotation, -60 to 60 degrees clockwise (default 0)\n"
    "  --pressure P   finger pressure, 0 to 100 percent (default 50)\n"
    "  --exposure E   exposure register value, 1 to 8191 (default: the reader's calibrated one)\n"
    "  --gain G       gain register value, 1 to 255 (default: the reader's calibrated one)\n"
    "  --help         this text\n";

// The family's sensor bus address and image block size, as the device sets them.
constexpr uint32_t kSensorBusAddress = 55;
// Both this constant and the bus address are handed to the transport by address, not by value, so
// they must outlive the transport; being constexpr globals, they do.
constexpr uint32_t kBlockSize = 76800;

// A temporary common documents folder, so the calibration cache of a simulated
// reader never lands among the user's files.
class ScratchFolder {
 public:
  // The folder name gets a number from std::random_device, so two runs at once each get their own
  // folder.
  ScratchFolder() {
    // Filesystem failures land in ec instead of throwing, so the constructor itself does not throw
    // from these calls.
    std::error_code ec;
    path_ = std::filesystem::temp_directory_path(ec) / ("ridgekit-raw-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(path_, ec);
    // From here on, any code that asks the platform for the common documents folder gets this
    // temporary path until the destructor clears the override.
    platform::setFolderOverride(platform::Folder::CommonDocuments, path_.string());
  }
  // The override is cleared before the folder is deleted, so nothing is left pointing at a removed
  // path.
  ~ScratchFolder() {
    platform::setFolderOverride(platform::Folder::CommonDocuments, std::nullopt);
    std::error_code ec;
    // This removes the whole tree, including any calibration cache written by the simulated reader
    // during the run.
    std::filesystem::remove_all(path_, ec);
  }
  // A copy would clear the override and delete the same folder a second time when it is destroyed.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

 private:
  std::filesystem::path path_;
};

// Each step needs the one before it: the options are checked first, then the scratch folder and
// simulated clock are set up, the reader is attached and given a finger, then it is opened and its
// calibration loaded. Next come the window, exposure and gain registers and one frame read, then
// the three images are built and saved together.
int runRaw(const std::vector<std::string>& argv) {
  Args args(
      argv,
      {"--out", "--reader", "--finger", "--offset-x", "--offset-y", "--rotation", "--pressure", "--exposure", "--gain"},
      {"--sim", "--no-finger"});
  const auto index = static_cast<uint16_t>(args.integer("--reader", 0, 0, sim::kSimReaderSlots - 1));
  const int64_t fingerSeed = args.integer("--finger", 1, 1, 2147483647);
  const int64_t dx = args.integer("--offset-x", 0, -100, 100);
  const int64_t dy = args.integer("--offset-y", 0, -100, 100);
  const int64_t rotation = args.integer("--rotation", 0, -60, 60);
  const int64_t pressure = args.integer("--pressure", 50, 0, 100);
  const int64_t exposure = args.integer("--exposure", 0, 1, 8191);
  const int64_t gain = args.integer("--gain", 0, 1, 255);
  if (!args.ok()) return fail("raw: " + args.error());
  if (!args.positional().empty()) return fail("raw: unexpected argument '" + args.positional().front() + "'");
  if (!args.has("--sim")) return fail("raw: only simulated readers can be read so far; add --sim");
  const std::optional<std::string> out = args.value("--out");
  if (!out || out->empty()) return fail("raw: --out is required (run 'ridgekit raw --help')");
  if (args.has("--no-finger") && args.has("--finger")) return fail("raw: --finger and --no-finger exclude each other");

  // Locals are destroyed in reverse order, so the scratch folder is declared first to outlive the
  // bay, the transport and the calibration holder that may write into it.
  ScratchFolder scratch;
  platform::SimulatedClock clock;  // frames take their exposure time without waiting for it
  platform::ScopedTimeSource useClock(clock);
  sim::SimReaderBay bay;
  // The reader and its sensor are looked up at the same index; either lookup may come back empty.
  const auto simReader = bay.attach(index);
  const auto sensor = bay.sensorAt(index);
  if (!simReader || !sensor) return fail("raw: cannot attach simulated reader " + std::to_string(index));
  const sim::OpticsModel& optics = sensor->optics();
  if (!args.has("--no-finger")) {
    sim::Placement where;
    where.offsetX = static_cast<double>(dx);
    where.offsetY = static_cast<double>(dy);
    where.rotationDegrees = static_cast<double>(rotation);
    where.pressure = static_cast<double>(pressure) / 100.0;
    // The finger is set on the sensor before the reader is told it is placed, so the placement
    // already knows which finger and where.
    sensor->setFinger(static_cast<uint64_t>(fingerSeed), where);
    simReader->placeFinger();
  }

  transport::DirectTransport transport;
  // A nonzero return means the reader did not open; nothing has been opened yet, so there is
  // nothing to close.
  if (transport.OpenReader(index, false) != 0)
    return fail("raw: cannot open simulated reader " + std::to_string(index));
  transport.SetSensorBusAddress(&kSensorBusAddress);
  transport.SetBlockSize(&kBlockSize);
  reader::CalibrationHolder holder(transport);
  // On failure the reader is closed before returning, because this is the first exit after a
  // successful open.
  if (!holder.LoadCalibration(simReader->identifier())) {
    transport.CloseReader();
    return fail("raw: cannot read the calibration record of simulated reader " + std::to_string(index));
  }
  const reader::DecodedCalibration& cal = holder.calibration();
  reader::WriteSensorWindow(transport, cal.windowX, cal.windowY, cal.rawWidth, cal.rawHeight);
  // Without --exposure the optics' nominal exposure is used, while without --gain the calibrated
  // gain from the record is used.
  transport.WriteExposureRegisters(exposure > 0 ? static_cast<uint32_t>(exposure) : optics.nominalExposure);
  transport.WriteGainRegister(gain > 0 ? static_cast<uint32_t>(gain) : cal.calibratedGain);

  reader::CorrectionMaps maps;
  maps.build(cal);
  reader::RawFrameFetcher fetcher;
  fetcher.setRawSize(cal.rawWidth, cal.rawHeight);
  // The fetch's steps one by one, so the mosaic can be kept before the grey pass.
  int32_t status = transport.SetSensorSwitch(true) == 0 ? 0 : ReaderStatusFailed;
  if (status == 0)
    status = reader::MapTransportCode(transport.ReadImage(fetcher.rawBuffer(), fetcher.rawSize(), false));
  // The sensor is switched off and the reader closed whatever the read's status, and only after
  // that is the status checked.
  transport.SetSensorSwitch(false);
  transport.CloseReader();
  if (status != 0) return fail("raw: reading the frame failed with status " + std::to_string(status));

  imagefile::GreyImage mosaic(cal.rawHeight, cal.rawWidth);
  // The mosaic is copied out of the fetcher's buffer before any conversion runs, so PREFIX-raw.png
  // holds the bytes exactly as they arrived.
  std::copy(fetcher.rawBuffer(), fetcher.rawBuffer() + fetcher.rawSize(), mosaic.pixels.begin());
  imagefile::GreyImage grey(cal.rawHeight, cal.rawWidth);
  reader::mosaicToGreyAndFlip(fetcher.rawBuffer(), cal.rawWidth, cal.rawHeight, grey.pixels.data());
  std::copy(fetcher.rawBuffer(), fetcher.rawBuffer() + fetcher.rawSize(), grey.pixels.begin());
  imagefile::GreyImage corrected(reader::kOutputHeight, reader::kOutputWidth);
  // The correction reads the fetcher's raw buffer and writes the output image, whose size is fixed
  // by the reader's output constants rather than by the calibration.
  reader::ProcessRawFrame(maps, fetcher.rawBuffer(), corrected.pixels.data());

  const std::string rawPath = *out + "-raw.png";
  const std::string greyPath = *out + "-grey.png";
  const std::string correctedPath = *out + "-corrected.png";
  std::string error;
  // All three files are saved in one call; on failure, error already holds the message, prefixed
  // through the "raw" tag.
  if (!saveImagesTogether({{rawPath, mosaic}, {greyPath, grey}, {correctedPath, corrected}}, "raw", error)) {
    return fail(error);
  }
  std::printf("simulated reader %u: raw frame %d x %d at window (%d, %d)\n", index, cal.rawWidth, cal.rawHeight,
              cal.windowX, cal.windowY);
  std::printf("wrote %s, %s and %s\n", rawPath.c_str(), greyPath.c_str(), correctedPath.c_str());
  return 0;
}

const CommandRegistration registration({"raw", "read one raw frame from a simulated reader and correct it", kUsage,
                                        runRaw});

}  // namespace
}  // namespace ridgekit::tools
