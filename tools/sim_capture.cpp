/*
 * Drives a simulated reader through the public reader operations. evaluationFinger derives each
 * test finger from a seed and an index. SimCaptureSession::open attaches the bay's reader and
 * sensor and opens a handle; capture then configures the sensor, places the finger, runs the
 * capture loop with a progress callback that counts frames, lifts the finger, and reads the
 * brightness level. ScratchFolders redirects the document and lock folders to a temporary
 * directory for its lifetime, and captureStatusText turns loop statuses into messages.
 */
#include "tools/sim_capture.h"

#include <random>
#include <system_error>

#include "platform/folders.h"
#include "platform/named_mutex.h"
#include "sim/sim_random.h"

namespace ridgekit::tools {
namespace {

// Counts the frames the loop reports and keeps the last quality.
struct Watch {
  int32_t frames = 0;
  int32_t quality = 0;
};

// userData is the Watch that capture registered, and record is read as a CaptureProgress.
int32_t RIDGEKIT_CALL onProgress(void* userData, void* record) {
  auto& w = *static_cast<Watch*>(userData);
  const auto& p = *static_cast<const CaptureProgress*>(record);
  ++w.frames;
  w.quality = p.quality;
  // A frame that failed outright ends the capture rather than being retried until the time limit.
  return p.status != 0 ? 1 : 0;
}

}  // namespace

SimFingerSpec evaluationFinger(uint64_t seed, int32_t index) {
  // Each index gets its own stream from deriveSeed, so finger `index` is the same whichever other
  // indices are generated. The draws below must stay in this order, or every finger changes.
  sim::Random random(sim::deriveSeed(seed, static_cast<uint64_t>(index)));
  SimFingerSpec f;
  f.fingerSeed = random.next();
  f.impressionSeed = random.next();
  if (index % 2 == 0) {
    f.material = sim::Material::kLive;
  } else {
    // Odd indices walk the material list: indices 1, 3 and 5 take materials 0, 1 and 2, wrapping
    // after kCount replicas.
    constexpr auto kCount = static_cast<int32_t>(std::size(sim::kArtificialMaterials));
    f.material = sim::kArtificialMaterials[(index / 2) % kCount];
  }
  // A finger laid on the glass by a user who was told where: near the middle, a little turned.
  f.placement.offsetX = random.uniform(-15.0, 15.0);
  f.placement.offsetY = random.uniform(-20.0, 20.0);
  f.placement.rotationDegrees = random.uniform(-12.0, 12.0);
  f.placement.pressure = random.uniform(0.4, 0.8);
  return f;
}

int32_t SimCaptureSession::open(uint16_t index) {
  // Both the reader and the sensor must be found before a handle is created; the open's own status
  // is returned unchanged.
  reader_ = bay_.attach(index);
  sensor_ = bay_.sensorAt(index);
  if (!reader_ || !sensor_) return ReaderStatusNotFound;
  if (CreateReaderHandle(0, &handle_.handle) != 0) return ReaderStatusFailed;
  ReaderHandle* h = handle_.handle;
  return h->ops->Open(h, index, 0);
}

SimCaptureResult SimCaptureSession::capture(const SimFingerSpec& finger, uint32_t timeLimitMs, int32_t quality) {
  SimCaptureResult result;
  ReaderHandle* h = handle_.handle;
  if (h == nullptr || !sensor_) {
    result.status = ReaderStatusFailed;
    return result;
  }
  sensor_->setSensorStyle(finger.sensor);
  sensor_->setFinger(finger.fingerSeed, finger.placement, finger.impressionSeed, finger.material);
  reader_->placeFinger();
  Watch watch;
  // The callback points at the local watch, so it is unregistered right after the loop, before
  // watch goes out of scope.
  h->ops->SetCallback(h, ReaderCallbackProgress, onProgress, &watch);
  // Room for one 300 x 400 frame. It becomes the result's image only when the loop returns
  // ReaderStatusOk; otherwise the image stays empty.
  std::vector<uint8_t> buffer(static_cast<std::size_t>(300 * 400));
  result.status = h->ops->CaptureLoopToContext(h, buffer.data(), timeLimitMs, nullptr, nullptr, quality);
  h->ops->SetCallback(h, ReaderCallbackProgress, nullptr, nullptr);
  reader_->liftFinger();
  ReaderProperties props{};
  h->ops->GetProperties(h, &props);
  result.frames = watch.frames;
  result.quality = watch.quality;
  result.level = props.brightnessLevel;
  if (result.status == ReaderStatusOk) result.image = std::move(buffer);
  return result;
}

ScratchFolders::ScratchFolders() {
  std::error_code ec;
  // A random number in the name keeps separate runs apart, and the error_code overloads keep
  // failures from throwing.
  path_ = std::filesystem::temp_directory_path(ec) / ("ridgekit-reader-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(path_, ec);
  platform::setFolderOverride(platform::Folder::UserDocuments, (path_ / "user").string());
  platform::setFolderOverride(platform::Folder::CommonDocuments, (path_ / "common").string());
  platform::setNamedMutexFolder((path_ / "locks").string());
}

// The overrides are cleared before the directory is removed, and removal errors go to ec, so the
// destructor does not throw.
ScratchFolders::~ScratchFolders() {
  platform::setFolderOverride(platform::Folder::UserDocuments, std::nullopt);
  platform::setFolderOverride(platform::Folder::CommonDocuments, std::nullopt);
  platform::setNamedMutexFolder(std::nullopt);
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string captureStatusText(int32_t status) {
  switch (status) {
    case ReaderStatusTimedOut:
      return "no frame good enough within the time limit";
    case ReaderStatusNoFinger:
      return "no finger on the sensor";
    case ReaderStatusFingerAreaRejected:
      return "the finger area was rejected";
    case ReaderStatusFrameFetchFailed:
      return "reading a frame from the reader failed";
    case ReaderStatusBusy:
      return "the reader is in use by another program";
    case ReaderStatusRequestFailed:
      return "a request to the reader failed";
    case ReaderStatusNotSupported:
      return "the reader cannot deliver corrected images";
    case ReaderStatusNotFound:
      return "no supported reader at that index";
    // Any status not listed, including success, gets the generic text.
    default:
      return "the reader failed";
  }
}

}  // namespace ridgekit::tools
