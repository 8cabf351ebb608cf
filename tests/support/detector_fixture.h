// A finger detector of device type 4 / sensor kind 4 over a fake sensor,
// with the detector file kept in a temporary common documents folder.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "detect/finger_detector.h"
#include "platform/folders.h"
#include "tests/support/detector_frames.h"
#include "tests/support/sensor_double.h"
#include "tests/support/temp_folder.h"

namespace ridgekit::testsupport {

class DetectorTest : public ::testing::Test {
 protected:
  static constexpr int32_t kWidth = 300;
  static constexpr int32_t kHeight = 400;
  static constexpr const char* kName = "RKSIM0000000001";

  void SetUp() override {
    platform::setFolderOverride(platform::Folder::CommonDocuments, folder.path().string());
    makeDetector();
  }
  void TearDown() override { platform::setFolderOverride(platform::Folder::CommonDocuments, std::nullopt); }

  // A new detector (as at a new device object) over a sensor that serves `frame` at every level.
  void makeDetector(const DetectorFrame& frame = {}) {
    detector = std::make_unique<detect::FingerDetector>();
    sensor = std::make_unique<SensorDouble>(kWidth, kHeight, [frame](int32_t) { return makeDetectorFrame(frame); });
    sensor->attach(detector.get());
  }

  int32_t initialise(int32_t level = 2, int32_t type = 4, int32_t kind = 4, const std::string& name = kName) {
    return detector->InitialiseDetector(sensor.get(), type, kind, kWidth, kHeight, level, name);
  }

  std::string detectorFile(const std::string& name = kName) const { return folder.file(name + "_detector.bin"); }

  TempFolder folder;
  std::unique_ptr<detect::FingerDetector> detector;
  std::unique_ptr<SensorDouble> sensor;
};

}  // namespace ridgekit::testsupport
