// Raw frame correction on one core: mosaic to grey with the vertical flip, then
// the remap, shading compensation, inversion and sharpening into the 300 x 400
// image, on a 1400 x 1000 frame of the simulated reader. Goal: under 2 ms.
// Each iteration first restores the mosaic (a 1.4 MB copy), since the grey pass works in place.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "reader/calibration_record.h"
#include "reader/image_correction.h"
#include "sim/sim_frame.h"
#include "sim/sim_optics.h"

namespace {

using namespace ridgekit;

struct Setup {
  sim::OpticsModel optics = sim::opticsForReader(0);
  std::vector<uint8_t> mosaic;
  reader::CorrectionMaps maps;

  Setup() {
    sim::SimSensor sensor(optics);
    sensor.setFinger(3, sim::Placement{});
    sim::SensorSettings s{optics.windowX,   optics.windowY,         optics.rawWidth,
                          optics.rawHeight, optics.nominalExposure, static_cast<uint8_t>(optics.calibratedGain)};
    mosaic = sensor.renderFrame(s, true, 1);
    const std::vector<uint8_t> record = sim::makeCalibrationRecord(optics);
    reader::DecodedCalibration cal;
    reader::decodeCalibrationRecord(record.data(), cal);
    maps.build(cal);
  }
};

const Setup& setup() {
  static const Setup s;
  return s;
}

void BM_MosaicFlipAndProcess(benchmark::State& state) {
  const Setup& s = setup();
  const int32_t w = s.optics.rawWidth, h = s.optics.rawHeight;
  std::vector<uint8_t> raw(s.mosaic.size() + 1024), flip(s.mosaic.size()), out(120000);
  for (auto _ : state) {
    std::memcpy(raw.data(), s.mosaic.data(), s.mosaic.size());
    reader::mosaicToGreyAndFlip(raw.data(), w, h, flip.data());
    reader::ProcessRawFrame(s.maps, raw.data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MosaicFlipAndProcess)->Unit(benchmark::kMicrosecond);

void BM_MosaicAndFlipOnly(benchmark::State& state) {
  const Setup& s = setup();
  std::vector<uint8_t> raw(s.mosaic.size() + 1024), flip(s.mosaic.size());
  for (auto _ : state) {
    std::memcpy(raw.data(), s.mosaic.data(), s.mosaic.size());
    reader::mosaicToGreyAndFlip(raw.data(), s.optics.rawWidth, s.optics.rawHeight, flip.data());
    benchmark::DoNotOptimize(raw.data());
  }
}
BENCHMARK(BM_MosaicAndFlipOnly)->Unit(benchmark::kMicrosecond);

void BM_ProcessRawFrameOnly(benchmark::State& state) {
  const Setup& s = setup();
  std::vector<uint8_t> raw(s.mosaic.size() + 1024), flip(s.mosaic.size()), out(120000);
  std::memcpy(raw.data(), s.mosaic.data(), s.mosaic.size());
  reader::mosaicToGreyAndFlip(raw.data(), s.optics.rawWidth, s.optics.rawHeight, flip.data());
  for (auto _ : state) {
    reader::ProcessRawFrame(s.maps, raw.data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_ProcessRawFrameOnly)->Unit(benchmark::kMicrosecond);

// The two largest steps of the correction on their own.
void BM_RemapOnly(benchmark::State& state) {
  const Setup& s = setup();
  std::vector<uint8_t> raw(s.mosaic.begin(), s.mosaic.end()), out(120000);
  for (auto _ : state) {
    reader::remapFrame(s.maps.geometry, raw.data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_RemapOnly)->Unit(benchmark::kMicrosecond);

void BM_SharpenOnly(benchmark::State& state) {
  const Setup& s = setup();
  std::vector<uint8_t> raw(s.mosaic.size() + 1024), flip(s.mosaic.size()), image(120000), work(120000);
  std::memcpy(raw.data(), s.mosaic.data(), s.mosaic.size());
  reader::mosaicToGreyAndFlip(raw.data(), s.optics.rawWidth, s.optics.rawHeight, flip.data());
  reader::ProcessRawFrame(s.maps, raw.data(), image.data());  // sharpening again a sharpened image: same work
  for (auto _ : state) {
    work = image;
    reader::sharpenRidges(work.data(), 300, 400);
    benchmark::DoNotOptimize(work.data());
  }
}
BENCHMARK(BM_SharpenOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
