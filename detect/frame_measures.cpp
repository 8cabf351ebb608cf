// MeanLevel, EdgeScore and NextExposureLevel with its exposure tables.
#include "detect/frame_measures.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "detect/detector_constants.h"
#include "detect/strip_quality.h"

namespace ridgekit::detect {
namespace {

constexpr int32_t kEdgeDifference = 20;  // grey difference that counts as an edge
constexpr int32_t kEdgeBase = 2000;      // pairs below this count give score 0; 3000 more give 100
constexpr int32_t kEdgeRange = 3000;

using ExposureTable = std::array<int32_t, 11>;

struct ExposureRule {
  int32_t deviceType;
  int32_t sensorKind;
  int32_t offsetWhenNotFresh;  // added to the measure of a frame grabbed at an older level
  int32_t plateauLow;          // entries in plateauLow..plateauHigh keep the level
  int32_t plateauHigh;
  ExposureTable table;
};

constexpr std::array<ExposureRule, 4> kRules = {{
    {4, 4, 7, 65, 65, {0, 15, 30, 45, 65, 65, 65, 65, 66, 90, 100}},
    {5, 4, 8, 50, 50, {0, 10, 50, 50, 50, 50, 50, 51, 70, 90, 100}},
    {6, 5, 0, 45, 50, {0, 5, 20, 35, 45, 50, 50, 51, 60, 70, 80}},
    {10, 6, 0, 45, 50, {0, 5, 20, 35, 45, 50, 50, 51, 60, 70, 80}},
}};

}  // namespace

int32_t MeanLevel(int32_t stride, const uint8_t* frame, bool invert, bool useStrip, int32_t stepRow) {
  int32_t row0 = 0, column0 = 0, columns = stride;
  if (useStrip) {
    row0 = stepRow + 50;
    column0 = stride / 4;
    columns = kStripWidth;
  }
  if (columns <= 0) return 0;
  int64_t sum = 0;
  for (int32_t y = row0; y < row0 + kStripHeight; ++y) {
    const uint8_t* line =
        frame + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(column0);
    for (int32_t x = 0; x < columns; ++x) sum += invert ? 255 - line[x] : line[x];
  }
  const int64_t mean = sum / (static_cast<int64_t>(columns) * kStripHeight);
  const auto level = static_cast<int32_t>(static_cast<double>(mean) * kC1 / kC2 + kC0);
  return std::clamp(level, 0, 100);
}

int32_t EdgeScore(const uint8_t* strip) {
  auto at = [strip](int32_t r, int32_t x) { return static_cast<int32_t>(strip[r * kStripWidth + x]); };
  int32_t count = 0;
  for (int32_t x = 0; x < kStripWidth; x += 2) {
    for (int32_t r = 0; r + 2 < kStripHeight; r += 2) count += std::abs(at(r + 2, x) - at(r, x)) > kEdgeDifference;
  }
  for (int32_t x = 2; x < kStripWidth; x += 2) {
    for (int32_t r = 0; r < kStripHeight; r += 2) count += std::abs(at(r, x) - at(r, x - 2)) > kEdgeDifference;
  }
  return std::clamp((count - kEdgeBase) * 100 / kEdgeRange, 0, 100);
}

int32_t NextExposureLevel(int32_t deviceType, int32_t sensorKind, int32_t m, int32_t a, int32_t b, bool fresh) {
  const ExposureRule* rule = nullptr;
  for (const auto& r : kRules) {
    if (r.deviceType == deviceType && r.sensorKind == sensorKind) rule = &r;
  }
  if (rule == nullptr) return -1;  // no table: keep the level
  const ExposureTable& table = rule->table;

  int32_t measure = fresh ? m : m + rule->offsetWhenNotFresh;
  // Measures come in 0..100; anything else is limited first so the table is never read outside.
  measure = std::clamp(measure, 0, 100);
  const int32_t i = measure / 10;
  int32_t v = table[static_cast<std::size_t>(i)];
  if (v >= rule->plateauLow && v <= rule->plateauHigh) return -1;
  if (v != table[10] && i < 10) v += (measure - 10 * i) * (table[static_cast<std::size_t>(i) + 1] - v) / 10;
  return std::clamp(v + a - b, 0, 100);
}

}  // namespace ridgekit::detect
