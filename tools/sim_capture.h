// Captures from a simulated reader through the library's public reader operations,
// the way a host does: one reader opened once, a finger (live or a replica) placed,
// the capture loop run, the finger lifted. Used by `ridgekit capture-eval` and its tests.
// The caller installs a simulated time source and scratch folders first. Also what the
// reader commands share: the scratch folders and a handle closed at the end of its scope.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ridgekit/reader.h"
#include "sim/impression.h"
#include "sim/sim_reader_bay.h"

namespace ridgekit::tools {

// What is placed on the glass for one capture.
struct SimFingerSpec {
  uint64_t fingerSeed = 1;
  uint64_t impressionSeed = 1;
  sim::Material material = sim::Material::kLive;
  sim::Placement placement;
  sim::SensorStyleId sensor = sim::SensorStyleId::kReader;  // the look of the print on the glass
};

// The `index`-th finger of an evaluation set made from `seed`: even indices live, odd ones
// a replica, the materials taking turns, each at its own placement.
SimFingerSpec evaluationFinger(uint64_t seed, int32_t index);

struct SimCaptureResult {
  int32_t status = 0;          // the capture loop's reader status
  int32_t frames = 0;          // frames the loop reported
  int32_t quality = 0;         // quality of the last reported frame
  int32_t level = 0;           // the device's brightness level after the capture
  std::vector<uint8_t> image;  // 300 x 400 when the status is 0
};

// A reader handle that is closed and destroyed at the end of its scope, whichever way
// the command ends.
struct HandleCloser {
  ReaderHandle* handle = nullptr;
  HandleCloser() = default;
  HandleCloser(const HandleCloser&) = delete;
  HandleCloser& operator=(const HandleCloser&) = delete;
  ~HandleCloser() {
    if (handle != nullptr) {
      handle->ops->Close(handle);
      DestroyReaderHandle(handle);
    }
  }
};

class SimCaptureSession {
 public:
  SimCaptureSession() = default;
  SimCaptureSession(const SimCaptureSession&) = delete;
  SimCaptureSession& operator=(const SimCaptureSession&) = delete;

  // Attaches simulated reader `index` and opens it; the reader status of the open.
  int32_t open(uint16_t index);
  ReaderHandle* handle() { return handle_.handle; }

  // Places the finger, runs the capture loop (time limit, quality threshold) and lifts it.
  SimCaptureResult capture(const SimFingerSpec& finger, uint32_t timeLimitMs, int32_t quality);

 private:
  sim::SimReaderBay bay_;
  std::shared_ptr<sim::SimReader> reader_;
  std::shared_ptr<sim::SimSensor> sensor_;
  HandleCloser handle_;  // last: closed before the simulated reader goes
};

// Scratch folders for the settings, cache files and locks of simulated readers, so
// nothing of them lands among the user's files; removed with their content at the end.
class ScratchFolders {
 public:
  ScratchFolders();
  ~ScratchFolders();
  ScratchFolders(const ScratchFolders&) = delete;
  ScratchFolders& operator=(const ScratchFolders&) = delete;

 private:
  std::filesystem::path path_;
};

// Text for a reader status of a capture ("no finger on the sensor", ...).
std::string captureStatusText(int32_t status);

}  // namespace ridgekit::tools
