// The capture loop's own work per frame: finger check, exposure, hand-over of an
// already made frame, sharpness and mean grey. The sensor costs nothing here, so
// this is what the loop adds to the reader's frame time. The second benchmark adds
// the correction of a raw 1400 x 1000 frame of the simulated reader into the image
// (mosaic to grey, flip, remap, shading, inversion, sharpening) and, with the two-pass
// grab, the detector's rating and level proposal: everything a frame costs the host but
// the exposure and the transfer. Goal: under 5 ms a frame on one core.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "detect/finger_detector.h"
#include "platform/clock.h"
#include "reader/calibration_record.h"
#include "reader/capture_pipeline.h"
#include "reader/image_correction.h"
#include "sim/sim_frame.h"
#include "sim/sim_optics.h"
#include "tests/support/sensor_double.h"

namespace {

using namespace ridgekit;

void BM_CaptureLoopFrame(benchmark::State& state) {
  platform::SimulatedClock clock;
  platform::ScopedTimeSource useClock(clock);
  testsupport::SensorDouble sensor;
  sensor.runOn(clock);
  sensor.frame = testsupport::sharpFrame(30, 90);
  reader::CapturePipeline pipeline(nullptr, sensor);
  std::vector<uint8_t> buffer(300 * 400);
  reader::CaptureRequest request;
  // Time limit 0 with a threshold no frame reaches: exactly one pass of the loop.
  for (auto _ : state) {
    benchmark::DoNotOptimize(pipeline.CaptureLoop(buffer.data(), 0, nullptr, nullptr, 101, request));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CaptureLoopFrame)->Unit(benchmark::kMillisecond);

// A sensor double whose grabs correct a raw frame of the simulated reader, as the device does.
class CorrectingSensor : public testsupport::SensorDouble {
 public:
  explicit CorrectingSensor(platform::SimulatedClock& clock) {
    runOn(clock);
    sim::SimSensor simSensor(optics_);
    simSensor.setFinger(3, sim::Placement{});
    const sim::SensorSettings s{optics_.windowX,   optics_.windowY,         optics_.rawWidth,
                                optics_.rawHeight, optics_.nominalExposure, sim::kUnityGain};
    mosaic_ = simSensor.renderFrame(s, true, 1);
    const std::vector<uint8_t> record = sim::makeCalibrationRecord(optics_);
    reader::DecodedCalibration calibration;
    reader::decodeCalibrationRecord(record.data(), calibration);
    maps_.build(calibration);
    raw_.resize(mosaic_.size() + 1024);
    flip_.resize(mosaic_.size());
  }
  int32_t GrabFrame(uint8_t* buffer, bool process, bool fresh, int32_t* width, int32_t* height,
                    int32_t* processed) override {
    // The transfer: the frame arrives in the raw buffer.
    std::memcpy(raw_.data(), mosaic_.data(), mosaic_.size());
    reader::mosaicToGreyAndFlip(raw_.data(), optics_.rawWidth, optics_.rawHeight, flip_.data());
    reader::ProcessRawFrame(maps_, raw_.data(), frame.data());
    return SensorDouble::GrabFrame(buffer, process, fresh, width, height, processed);
  }

 private:
  sim::OpticsModel optics_ = sim::opticsForReader(0);
  std::vector<uint8_t> mosaic_, raw_, flip_;
  reader::CorrectionMaps maps_;
};

void BM_CaptureLoopFrameWithCorrection(benchmark::State& state) {
  const bool twoPass = state.range(0) != 0;
  platform::SimulatedClock clock;
  platform::ScopedTimeSource useClock(clock);
  CorrectingSensor sensor(clock);
  testsupport::SensorDouble control(300, 400, [](int32_t) { return std::vector<uint8_t>(300 * 400); });
  detect::FingerDetector detector;
  detector.InitialiseDetector(&control, 10, 6, 300, 400, 1, "bench");
  reader::CapturePipeline pipeline(&detector, sensor);
  std::vector<uint8_t> buffer(300 * 400);
  reader::CaptureRequest request;
  request.option5 = twoPass;
  int64_t grabs = 0;
  for (auto _ : state) {
    const int32_t before = sensor.grabs;
    benchmark::DoNotOptimize(pipeline.CaptureLoop(buffer.data(), 0, nullptr, nullptr, 101, request));
    benchmark::ClobberMemory();
    grabs += sensor.grabs - before;
  }
  // Per frame: the two-pass grab takes a second frame when it proposes a new level.
  state.counters["frames_per_step"] =
      benchmark::Counter(static_cast<double>(grabs) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_CaptureLoopFrameWithCorrection)->Arg(0)->Arg(1)->ArgName("two_pass")->Unit(benchmark::kMillisecond);

}  // namespace
