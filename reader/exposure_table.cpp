/*
 * Turns a measured frame read time into a sensor exposure per brightness level. A piecewise-linear
 * factor curve gives a reference exposure, fixed ratio rows scale it at every tenth level, and the
 * levels between are filled linearly. Also builds the gain ramp between two gains and extends the
 * stored response curve below its first point.
 */
#include "reader/exposure_table.h"

namespace ridgekit::reader {
namespace {

constexpr int32_t kFamilyDeviceType = 10;
constexpr int32_t kFamilySensorKind = 6;

// Frame read times (ms) at which the exposure factors below are known, and the
// factors (percent of the base exposure): a slow frame means a bright scene.
constexpr std::array<int32_t, 8> kBreakpoints = {115, 130, 160, 203, 245, 360, 460, 580};
constexpr std::array<int32_t, 8> kFactors = {100, 90, 80, 70, 60, 50, 35, 25};
// The factors are percentages, rounded half away from zero.
constexpr double kPercentDivisor = 100.0;
constexpr double kBiasPositive = 50.0;
constexpr double kBiasNegative = -50.0;

// Exposure ratios (percent of the reference) at levels 0, 10, ... 100, for slow and fast frames.
constexpr int32_t kSlowFrameMs = 300;
constexpr std::array<uint32_t, 11> kRatiosSlow = {180, 150, 135, 120, 100, 80, 65, 50, 35, 20, 10};
constexpr std::array<uint32_t, 11> kRatiosFast = {640, 570, 500, 430, 350, 300, 240, 170, 100, 80, 60};

// 80 steps from the low gain to the high one: the last entry is the high gain itself.
constexpr float kGainRampDivisor = 80.0f;

// Point i is d scaled by kFactors[i] percent, rounded half up; e.g. d 500, i 2: (40000 + 50) / 100
// = 400. Point 0 is d itself.
int32_t factorPoint(int32_t i, uint32_t d) {
  if (i == 0) return static_cast<int32_t>(d);
  const double product = static_cast<double>(d) * kFactors[static_cast<std::size_t>(i)];
  const double bias = product < 0 ? kBiasNegative : kBiasPositive;
  return static_cast<int32_t>((product + bias) / kPercentDivisor);
}

}  // namespace

uint32_t StartExposure(int32_t deviceType, int32_t sensorKind) {
  if (deviceType == 6 && sensorKind == 5) return 1000;
  if (deviceType == 8 || (deviceType == kFamilyDeviceType && sensorKind == kFamilySensorKind)) return 500;
  return 0;
}

int32_t ReferenceExposure(uint32_t frameTimeMs, uint32_t baseExposure) {
  const auto t = static_cast<int32_t>(frameTimeMs);
  // Frame times at or below 115 ms keep the base exposure; at or above 580 ms it is 25 percent of
  // it.
  if (frameTimeMs <= static_cast<uint32_t>(kBreakpoints.front())) return static_cast<int32_t>(baseExposure);
  if (frameTimeMs >= static_cast<uint32_t>(kBreakpoints.back())) {
    return factorPoint(static_cast<int32_t>(kBreakpoints.size()) - 1, baseExposure);
  }
  // i stops at the first breakpoint above t, which exists because t is below the last one here;
  // e.g. d 500, t 180 gives i 3, p0 400, p1 350 and 400 - 50 * 20 / 43 = 377.
  std::size_t i = 1;
  while (kBreakpoints[i] <= t) ++i;
  const int32_t p0 = factorPoint(static_cast<int32_t>(i - 1), baseExposure);
  const int32_t p1 = factorPoint(static_cast<int32_t>(i), baseExposure);
  return p0 - (p0 - p1) * (t - kBreakpoints[i - 1]) / (kBreakpoints[i] - kBreakpoints[i - 1]);
}

ExposureTable BuildExposureTable(int32_t deviceType, int32_t sensorKind, uint32_t frameTimeMs, uint32_t baseExposure) {
  ExposureTable table{};
  if (deviceType != kFamilyDeviceType || sensorKind != kFamilySensorKind) return table;
  const auto e = static_cast<uint32_t>(ReferenceExposure(frameTimeMs, baseExposure));
  // The frame time, not e, picks the row: frames slower than 300 ms take the slow ratios.
  const auto& ratios = frameTimeMs > static_cast<uint32_t>(kSlowFrameMs) ? kRatiosSlow : kRatiosFast;
  std::array<uint32_t, 11> group{};
  for (std::size_t k = 0; k < group.size(); ++k) {
    group[k] = ratios[k] * e / 100u;
    table[10 * k] = group[k];
  }
  for (std::size_t k = 1; k < group.size(); ++k) {
    // Ratios fall as the level rises, so step is never negative; e.g. e 400 on the fast row gives
    // groups 2560 and 2280 and step 28, so level 1 gets 2532 and level 9 gets 2308.
    const uint32_t step = (group[k - 1] - group[k]) / 10u;
    for (uint32_t j = 1; j <= 9; ++j) table[10 * (k - 1) + j] = group[k] + (10u - j) * step;
  }
  return table;
}

std::array<uint8_t, kGainRampSize> BuildGainRamp(int32_t gainLow, int32_t gainHigh) {
  std::array<uint8_t, kGainRampSize> ramp{};
  for (std::size_t i = 0; i < ramp.size(); ++i) {
    // Entry i is the low gain plus (i + 1) eightieths of the span, truncated, so entry 0 is one
    // step above the low gain; e.g. 64 to 144 gives 65 first and 144 last.
    const float v = static_cast<float>(gainLow) + static_cast<float>(static_cast<int32_t>(i) + 1) *
                                                      static_cast<float>(gainHigh - gainLow) / kGainRampDivisor;
    ramp[i] = static_cast<uint8_t>(static_cast<int32_t>(v));
  }
  return ramp;
}

std::array<uint16_t, kResponseCurvePoints> BuildResponseCurve(
    const std::array<uint16_t, kResponseCurveStored>& stored) {
  std::array<uint16_t, kResponseCurvePoints> points{};
  for (std::size_t i = 0; i < stored.size(); ++i) points[5 + i] = stored[i];
  const uint16_t a = stored[0];
  // c is three times the drop between the first two stored values, taken modulo 65536; e.g. 200
  // and 190 give c 30 and points 0..4 of 350, 320, 290, 260 and 230.
  const auto c = static_cast<uint16_t>(3 * (a - stored[1]));
  for (uint16_t p = 0; p < 5; ++p) points[p] = static_cast<uint16_t>(a + (5 - p) * c);
  return points;
}

}  // namespace ridgekit::reader
