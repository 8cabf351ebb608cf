// The capture loop's own work per frame: finger check, exposure, hand-over of an
// already made frame, sharpness and mean grey. The sensor costs nothing here, so
// this is what the loop adds to the reader's frame time.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/clock.h"
#include "reader/capture_pipeline.h"
#include "tests/support/scripted_sensor.h"

namespace {

void BM_CaptureLoopFrame(benchmark::State& state) {
  ridgekit::platform::SimulatedClock clock;
  ridgekit::platform::ScopedTimeSource useClock(clock);
  ridgekit::testsupport::ScriptedSensor sensor(clock);
  sensor.frame = ridgekit::testsupport::sharpFrame(30, 90);
  ridgekit::reader::CapturePipeline pipeline(nullptr, sensor);
  std::vector<uint8_t> buffer(300 * 400);
  ridgekit::reader::CaptureRequest request;
  // Time limit 0 with a threshold no frame reaches: exactly one pass of the loop.
  for (auto _ : state) {
    benchmark::DoNotOptimize(pipeline.CaptureLoop(buffer.data(), 0, nullptr, nullptr, 101, request));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CaptureLoopFrame)->Unit(benchmark::kMillisecond);

}  // namespace
