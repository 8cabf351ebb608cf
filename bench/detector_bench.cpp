// The finger detector's per-frame work: the strip quality score alone, the
// whole check of one 300 x 400 frame, and the rating and level proposal the
// capture pipeline asks for between grabs.
#include <benchmark/benchmark.h>

#include <vector>

#include "detect/finger_detector.h"
#include "detect/strip_quality.h"
#include "tests/support/detector_frames.h"

namespace {

using ridgekit::detect::FingerDetector;
using ridgekit::testsupport::DetectorFrame;
using ridgekit::testsupport::makeDetectorFrame;

// Copies one strip out of a generated 300-wide frame and times only StripQuality on it; the copy
// happens once, before the timed loop.
void BM_StripQuality(benchmark::State& state) {
  const std::vector<uint8_t> frame = makeDetectorFrame(DetectorFrame{});
  std::vector<uint8_t> strip(ridgekit::detect::kStripBytes);
  // Strip row y, column x comes from frame row 200 + y, column 75 + x. For example, strip (0, 0)
  // reads frame byte 200 * 300 + 75 = 60075.
  for (int32_t y = 0; y < ridgekit::detect::kStripHeight; ++y)
    for (int32_t x = 0; x < ridgekit::detect::kStripWidth; ++x)
      strip[static_cast<std::size_t>(y * ridgekit::detect::kStripWidth + x)] =
          frame[static_cast<std::size_t>((200 + y) * 300 + 75 + x)];
  for (auto _ : state) benchmark::DoNotOptimize(ridgekit::detect::StripQuality(strip.data()));
}
BENCHMARK(BM_StripQuality);

void BM_EvaluateFrame(benchmark::State& state) {
  const std::vector<uint8_t> frame = makeDetectorFrame(DetectorFrame{});
  FingerDetector detector;
  // Calibration runs once outside the loop, so each iteration times EvaluateFrame alone on the
  // same frame.
  detector.Calibrate(4, 4, 300, 400, 2, 65, frame.data());
  // The three outputs are reused by every call and are never read back.
  int32_t coverage = 0, quality = 0, level = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(detector.EvaluateFrame(frame.data(), &coverage, &quality, &level));
  }
}
BENCHMARK(BM_EvaluateFrame);

void BM_RateAndPropose(benchmark::State& state) {
  const std::vector<uint8_t> frame = makeDetectorFrame(DetectorFrame{});
  FingerDetector detector;
  for (auto _ : state) {
    // The detector is not calibrated here. Each iteration times the rating and the level proposal
    // together, because the measure feeds NextExposureLevel.
    const int32_t measure = detector.RateFrame(frame.data(), 300, 400);
    benchmark::DoNotOptimize(detector.NextExposureLevel(measure, 50, 50, true));
  }
}
BENCHMARK(BM_RateAndPropose);

}  // namespace
