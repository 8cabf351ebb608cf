// Judging frames with a calibrated detector: DetectorCheck and EvaluateFrame,
// and the rating and level proposal used by the capture pipeline.
#include <algorithm>

#include "base/log.h"
#include "detect/calibration_steps.h"
#include "detect/detector_constants.h"
#include "detect/detector_status.h"
#include "detect/finger_detector.h"
#include "detect/frame_measures.h"
#include "detect/strip_quality.h"

namespace ridgekit::detect {
namespace {

constexpr int32_t kUnusableBrightness = 31;  // a state at this level never checks frames
constexpr int32_t kCoverageRunLimit = 10;    // more frames than this in a row at the coverage limit set the flag
constexpr int32_t kMinLevelMeasure = 5;      // darker strips fail

void put(int32_t* out, int32_t value) {
  if (out != nullptr) *out = value;
}

}  // namespace

int32_t FingerDetector::DetectorCheck(int32_t frameCount, int32_t restoreLevel, int32_t* coverage, int32_t* quality,
                                      int32_t* levelMeasure) {
  put(coverage, 0);
  put(quality, 0);
  put(levelMeasure, 0);
  if (!state_ || control_ == nullptr || checkBuffer_.empty() || frameCount < 2) return kFrameRejected;
  if (state_->brightness == kUnusableBrightness) return kFrameRejected;
  if (grabAtLevel(checkBuffer_, state_->brightness) != 0) {
    control_->ApplyLevel(restoreLevel, false);
    return kFrameRejected;
  }
  const int32_t verdict = EvaluateFrame(checkBuffer_.data(), coverage, quality, levelMeasure);
  RIDGEKIT_LOG(Detect, Debug, "finger-area check: %s (coverage %d, quality %d, level measure %d)",
               verdict == kDetectorOk ? "passed" : "rejected", static_cast<int>(state_->lastCoverage),
               static_cast<int>(state_->lastQuality), static_cast<int>(state_->lastLevelMeasure));
  // A passing frame keeps the calibrated level.
  if (verdict != kDetectorOk) control_->ApplyLevel(restoreLevel, false);
  return verdict;
}

int32_t FingerDetector::EvaluateFrame(const uint8_t* frame, int32_t* coverage, int32_t* quality,
                                      int32_t* levelMeasure) {
  if (!state_ || !state_->calibrated || frame == nullptr) return kFrameRejected;
  DetectorState& s = *state_;
  if (s.level < 2) return kDetectorOk;
  const int32_t minQuality = s.level * 4 - 8;

  // Coverage: how much of the masked finger area shows no finger.
  const int32_t column0 = (s.frameWidth - kWindowWidth) / 2;
  int64_t sum = 0;
  int32_t count = 0;
  for (int32_t j = 0; j < kWindowHeight; ++j) {
    const uint8_t* src = frame + static_cast<std::size_t>(s.rowOffset + j) * static_cast<std::size_t>(s.frameWidth) +
                         static_cast<std::size_t>(column0);
    for (int32_t x = 0; x < kWindowWidth; ++x) {
      const auto p = static_cast<std::size_t>(j) * kWindowWidth + static_cast<std::size_t>(x);
      const int32_t v = s.invert ? 255 - src[x] : src[x];
      s.work[p] = static_cast<uint8_t>(v);
      if (s.mask[p] != 255) continue;
      ++count;
      s.work[p] = 200;
      if (v < s.darkThreshold) {
        sum += (255 - v) / 20 + 1 + (s.darkThreshold - v) / 20;
        s.work[p] = static_cast<uint8_t>(v >= 65 ? v - 65 : 0);
      }
    }
  }
  if (count == 0) return kFrameRejected;
  // In double precision so the rounding constant rounds the percentage rather than an integer.
  const auto cover = static_cast<int32_t>(static_cast<double>(sum) * 100.0 / static_cast<double>(count) + kC0);

  // The quality strip, not inverted.
  const int32_t stripColumn = s.frameWidth / 4;
  const int32_t stripRow = s.stepRow + 50;
  for (int32_t y = 0; y < kStripHeight; ++y) {
    const uint8_t* src = frame + static_cast<std::size_t>(stripRow + y) * static_cast<std::size_t>(s.frameWidth) +
                         static_cast<std::size_t>(stripColumn);
    std::copy(src, src + kStripWidth, s.strip.begin() + static_cast<std::ptrdiff_t>(y) * kStripWidth);
  }
  const int32_t levelMeasured = MeanLevel(kStripWidth, s.strip.data(), s.invert, false, 0);
  const int32_t edge = EdgeScore(s.strip.data());
  const int32_t stripQuality = StripQuality(s.strip.data());
  int32_t frameQuality = (stripQuality + levelMeasured) / 2;

  bool failed = false;
  if (cover >= s.coverageLimit) {
    if (++s.coverageRun > kCoverageRunLimit) s.coverageFlag = 1;
    failed = true;
  } else {
    // After a long run at the limit the first frame below it still fails.
    failed = s.coverageFlag != 0;
    s.coverageRun = 0;
    s.coverageFlag = 0;
    if (frameQuality < s.qualityThreshold) {
      failed = true;
    } else if (levelMeasured < kMinLevelMeasure || stripQuality < minQuality) {
      // Too dark, or too little ridge structure for the level: reported as quality 0.
      failed = true;
      frameQuality = 0;
    } else {
      s.lastStep = MaxRowStep(s.frameWidth, s.frameHeight, frame, nullptr);
      if (s.lastStep >= s.stepLimit) {
        // A strong step (an edge across the sensor) fails a few frames in a row, then is accepted.
        if (++s.stepRepeats <= s.stepRepeatLimit) {
          failed = true;
        } else {
          s.stepRepeats = 0;
        }
      } else {
        s.stepRepeats = 0;
      }
    }
  }

  s.lastCoverage = cover;
  s.lastQuality = frameQuality;
  s.lastLevelMeasure = levelMeasured;
  s.lastEdgeScore = edge;
  s.lastStripQuality = stripQuality;
  put(coverage, cover);
  put(quality, frameQuality);
  put(levelMeasure, levelMeasured);
  return failed ? kFrameRejected : kDetectorOk;
}

int32_t FingerDetector::RateFrame(const uint8_t* frame, int32_t width, int32_t height) const {
  if (!state_ || frame == nullptr || width < kStripWidth) return -1;
  const int32_t firstRow = state_->stepRow + 50;
  if (firstRow < 0 || firstRow + kStripHeight > height || width / 4 + kStripWidth > width) return -1;
  // The exposure tables map a dim sensor to a low level (more exposure) and a bright one to a
  // high level. The capture delivers the sensor's light inverted (ridges dark), so the rating
  // inverts it back: rated on the frame as delivered, a bright sensor would ask for still more
  // exposure and the level would run away instead of settling. A detector that inverts its
  // frames already sees them the sensor's way.
  return MeanLevel(width, frame, !state_->invert, true, state_->stepRow);
}

int32_t FingerDetector::NextExposureLevel(int32_t measured, int32_t previous, int32_t current, bool fresh) const {
  return detect::NextExposureLevel(deviceType_, sensorKind_, measured, previous, current, fresh);
}

}  // namespace ridgekit::detect
