// Default brightness levels and the state's reset values.
#include <algorithm>

#include "detect/detector_constants.h"
#include "detect/detector_state.h"
#include "detect/strip_quality.h"

namespace ridgekit::detect {

// Chooses the starting brightness by device type, refined for types 4 and 5 by sensor kind: for
// example, type 5 with kind 4 gives 50, and type 5 with any other kind gives 70.
int32_t DefaultBrightness(int32_t deviceType, int32_t sensorKind) {
  switch (deviceType) {
    case 4:
      return sensorKind == 4 ? 65 : 70;
    case 5:
      return sensorKind == 4 ? 50 : 70;
    case 6:
    case 10:
      return 50;
    default:
      return 70;
  }
}

DetectorState::DetectorState()
    : mask(kWindowBytes, 0), reference(kWindowBytes, 0), work(kWindowBytes, 0), strip(kStripBytes, 0) {}

// Restores the uncalibrated defaults; LoadDetectorRecord calls this first, so fields the record
// never sets (step limits, repeat counts, coverage run and flag) start from these values.
void ResetDetector(DetectorState& state) {
  state.calibrated = false;
  state.deviceType = state.sensorKind = state.frameWidth = state.frameHeight = state.level = 0;
  state.coverageLimit = 10;
  state.qualityThreshold = 0;
  state.fingerWidth = 0;
  state.lastCoverage = state.lastQuality = state.lastLevelMeasure = state.lastEdgeScore = state.lastStripQuality = 0;
  state.deviceData.fill(0);
  state.brightness = 65;
  state.thresholdBase = 10;
  state.invert = false;
  state.maskWidthBase = 100;
  state.maskHeightBase = 55;
  state.rowOffset = 50;
  state.darkThreshold = 250;
  state.stepRepeats = 0;
  state.stepLimit = 25;
  state.stepRepeatLimit = 2;
  state.lastStep = 0;
  state.stepRow = 150;
  // Clearing the coverage run stops a run left from earlier frames from failing the first good
  // frame in EvaluateFrame.
  state.coverageRun = 0;
  state.coverageFlag = 0;
}

}  // namespace ridgekit::detect
