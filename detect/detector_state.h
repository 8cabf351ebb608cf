// The finger detector's calibration and running state.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace ridgekit::detect {

inline constexpr std::size_t kDeviceDataBytes = 408;

struct DetectorState {
  bool calibrated = false;
  int32_t deviceType = 0;
  int32_t sensorKind = 0;
  int32_t frameWidth = 0;
  int32_t frameHeight = 0;
  int32_t level = 0;  // frames per capture step, used as the sensitivity (2 or more when the detector works)
  int32_t coverageLimit = 10;
  int32_t qualityThreshold = 0;
  int32_t fingerWidth = 0;
  int32_t lastCoverage = 0;
  int32_t lastQuality = 0;
  int32_t lastLevelMeasure = 0;
  int32_t lastEdgeScore = 0;
  int32_t lastStripQuality = 0;
  std::array<uint8_t, kDeviceDataBytes> deviceData{};
  std::vector<uint8_t> mask;       // 200 x 100
  std::vector<uint8_t> reference;  // 200 x 100
  std::vector<uint8_t> work;       // 200 x 100
  std::vector<uint8_t> strip;      // 130 x 75
  int32_t brightness = 65;
  int32_t thresholdBase = 10;
  bool invert = false;
  int32_t maskWidthBase = 100;
  int32_t maskHeightBase = 55;
  int32_t rowOffset = 50;
  int32_t windowCentre = 0;
  int32_t windowRow = 0;
  int32_t darkThreshold = 250;
  int32_t brightnessTries = 0;
  int32_t stepRepeats = 0;
  int32_t stepLimit = 25;
  int32_t stepRepeatLimit = 2;
  int32_t lastStep = 0;
  int32_t stepRow = 150;
  int32_t coverageRun = 0;
  int32_t coverageFlag = 0;

  // Allocates the four windows (throws std::bad_alloc when memory runs out).
  DetectorState();
};

// Back to the reset values; windowCentre, windowRow and brightnessTries are kept,
// the windows stay allocated (their content is left as it is).
void ResetDetector(DetectorState& state);

}  // namespace ridgekit::detect
