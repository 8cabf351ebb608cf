// FindFingerSpan, BrightnessAdvice, LevelThreshold, BuildMask and MaxRowStep.
#include "detect/calibration_steps.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "detect/detector_constants.h"
#include "detect/strip_quality.h"

namespace ridgekit::detect {
namespace {

constexpr int32_t kSpanFirstRow = 25;  // rows 25..74 of the window measure the span
constexpr int32_t kSpanLastRow = 74;
constexpr int32_t kTipFirstRow = 50;  // the finger's lower end is searched in rows 50..99
constexpr int32_t kTipToRow = 38;     // the window row lies this far above the lower end
constexpr int32_t kStripBelowStep = 50;
constexpr int32_t kMaxFrameSide = 4096;  // larger than any sensor of the family

// Share (percent) of the quality threshold per level 0..6.
constexpr std::array<int32_t, 7> kLevelShare = {0, 0, 10, 20, 40, 60, 80};

bool ownsThresholdTable(int32_t deviceType, int32_t sensorKind) {
  return (deviceType == 4 || deviceType == 5) && sensorKind == 4;
}

}  // namespace

bool FrameFitsWindows(int32_t width, int32_t height, int32_t rowOffset) {
  if (width < kWindowWidth || width > kMaxFrameSide || height <= 0 || height > kMaxFrameSide) return false;
  if (rowOffset < 0 || rowOffset + kWindowHeight > height) return false;
  // The strip starts 50 rows below the step row, which lies in rowOffset + 50 .. height / 2 or
  // falls back to rowOffset + 100.
  const int32_t lowestStepRow = std::max(height / 2, rowOffset + 100);
  return lowestStepRow + kStripBelowStep + kStripHeight <= height;
}

int32_t FindFingerSpan(DetectorState& state, const uint8_t* frame) {
  const int32_t column0 = (state.frameWidth - kWindowWidth) / 2;
  int32_t left = 0;
  int32_t right = kWindowWidth;
  int64_t widthSum = 0;
  int64_t centreSum = 0;
  int32_t count = 0;
  for (int32_t j = 0; j < kWindowHeight; ++j) {
    const uint8_t* src = frame +
                         static_cast<std::size_t>(state.rowOffset + j) * static_cast<std::size_t>(state.frameWidth) +
                         static_cast<std::size_t>(column0);
    uint8_t* row = state.reference.data() + static_cast<std::size_t>(j * kWindowWidth);
    for (int32_t x = 0; x < kWindowWidth; ++x) row[x] = state.invert ? static_cast<uint8_t>(~src[x]) : src[x];
    if (j < kSpanFirstRow || j > kSpanLastRow) continue;
    for (int32_t x = kWindowWidth / 2 - 1; x >= 0; --x) {
      if (row[x] < state.darkThreshold) {
        left = x;
        break;
      }
    }
    for (int32_t x = kWindowWidth / 2; x < kWindowWidth; ++x) {
      if (row[x] < state.darkThreshold) {
        right = x;
        break;
      }
    }
    ++count;
    widthSum += right - left;
    centreSum = static_cast<int64_t>(static_cast<double>(right - left) * kC0 + kC0 + static_cast<double>(left) +
                                     static_cast<double>(centreSum));
  }
  const auto centre = static_cast<int32_t>(static_cast<double>(centreSum) / static_cast<double>(count) + kC0);
  const auto span = static_cast<int32_t>(static_cast<double>(widthSum) / static_cast<double>(count));
  if (span == 0) return 0;

  // The first row below the window's middle where the centre columns turn dark: the finger's lower end.
  const int32_t from = std::clamp(centre - span / 3, 0, kWindowWidth);
  const int32_t to = std::clamp(centre + span / 3, 0, kWindowWidth);
  int32_t j = kTipFirstRow;
  for (; j < kWindowHeight; ++j) {
    const uint8_t* row = state.reference.data() + static_cast<std::size_t>(j * kWindowWidth);
    int32_t dark = 0;
    for (int32_t x = from; x < to; ++x) dark += row[x] < state.darkThreshold ? 1 : 0;
    if (dark >= span / 30) break;
  }
  state.windowCentre = centre;
  state.windowRow = j - kTipToRow;
  return span;
}

int32_t BrightnessAdvice(int32_t deviceType, int32_t sensorKind, int32_t width, int32_t level, int32_t tries) {
  const int32_t d = DefaultBrightness(deviceType, sensorKind);
  int32_t low = 100, high = 140, candidate = 0, alt = d - 10;
  if (deviceType == 4 && sensorKind == 4) {
    low = 110;
    high = 155;
    candidate = level + (width - 135) / 2;
  } else if (deviceType == 5 && sensorKind == 4) {
    low = 110;
    high = 160;
    candidate = level + (width - 135) / 3;
  } else {
    candidate = static_cast<int32_t>(static_cast<double>(width) * kC3 / kC4 + kC0);
  }
  if (ownsThresholdTable(deviceType, sensorKind) && tries != 1) alt = level - (135 - width) / 4;

  if (tries > 3) return -1;
  if (width < low) {
    if (level == alt) return -1;
    if (alt == d) return std::min(alt - 2, 100);
    return std::min(alt, 100);
  }
  if (width <= high) return 0;
  if (candidate == d) candidate += 2;
  return std::min(candidate, 100);
}

int32_t LevelThreshold(const DetectorState& state, int32_t width, int32_t level) {
  int32_t base = 0;
  if (width > state.maskWidthBase)
    base = static_cast<int32_t>(static_cast<double>(width - state.maskWidthBase) * kC0 + kC0);
  const int32_t d = base + state.thresholdBase;
  if (level > 6) return d;
  if (!ownsThresholdTable(state.deviceType, state.sensorKind)) return 0;
  // Levels below 0 never come from a device; they take the share of level 0.
  const int32_t share = kLevelShare[static_cast<std::size_t>(std::max(level, 0))];
  return static_cast<int32_t>(static_cast<double>(share) * static_cast<double>(d) / kC1 + kC0);
}

int32_t BuildMask(DetectorState& state, int32_t width, int32_t centre, int32_t row, int32_t level) {
  // In 64 bits and limited: calibrated widths and levels 0..10 stay well inside these bounds; the
  // limits keep a level or record from elsewhere from overflowing, drawing outside the window or
  // dividing by zero below.
  int64_t w = state.maskWidthBase;
  int64_t h = state.maskHeightBase;
  const int64_t lv = level;
  if (lv <= 5) {
    w += 5 * (lv - 6);
    h += 4 * (lv - 6);
  }
  if (width > state.maskWidthBase) w += (static_cast<int64_t>(width) - state.maskWidthBase) * (lv + 4) / 10;
  const auto mw = static_cast<int32_t>(std::clamp<int64_t>(w, 1, kWindowWidth));
  const auto mh = static_cast<int32_t>(std::clamp<int64_t>(h, 21, kWindowHeight));
  centre = std::clamp(centre, -kWindowWidth * 4, kWindowWidth * 4);
  row = std::clamp(row, -kWindowHeight * 4, kWindowHeight * 4);

  const int32_t x0 = std::clamp(centre - 100 + (kWindowWidth - mw) / 2, 0, kWindowWidth - mw);
  const int32_t y0 = std::clamp(row - 50 + (kWindowHeight - mh) / 2, 0, kWindowHeight - mh);
  std::memset(state.mask.data(), 0, kWindowBytes);
  for (int32_t y = y0; y < y0 + mh; ++y) {
    const int32_t t = y - y0;
    int32_t inset = 0;
    if (y < y0 + mh - 20) {
      inset = (-10 * t) / (mh - 20) + 10;  // the top rounds in
    } else if (y > y0 + mh - 5) {
      inset = t - (mh - 5);  // the bottom tapers
    }
    uint8_t* line = state.mask.data() + static_cast<std::size_t>(y * kWindowWidth);
    for (int32_t x = x0 + inset; x < x0 + mw - inset; ++x) {
      if (x < x0 + mw / 3 || x >= x0 + (2 * mw) / 3) line[x] = 255;
    }
  }
  return mw;
}

int32_t MaxRowStep(int32_t width, int32_t height, const uint8_t* frame, int32_t* row) {
  const int32_t side = width / 5;
  int32_t best = 0;
  int32_t bestRow = 0;
  int32_t previous = 0;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* line = frame + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    int64_t sum = 0;
    for (int32_t x = 0; x < side; ++x) sum += line[x] + line[width - side + x];
    const int32_t m = side > 0 ? static_cast<int32_t>(sum / (2 * side)) * 100 / 255 : 0;
    if (y > 0) {
      const int32_t step = std::abs(m - previous);
      if (step > best) {
        best = step;
        bestRow = y;
      }
    }
    previous = m;
  }
  if (row != nullptr) *row = bestRow;
  return best;
}

}  // namespace ridgekit::detect
