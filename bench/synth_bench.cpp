// Synthetic fingerprint speed on one core: a whole sample (new finger, then
// one impression) on the reader and on every sensor style, and the two halves
// apart. The goal is under 100 ms per sample.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <iterator>

#include "sim/finger.h"
#include "sim/impression.h"
#include "sim/synth.h"
#include "sim/truth_check.h"

namespace {

using namespace ridgekit::sim;

void BM_SynthesizeSample(benchmark::State& state) {
  const auto mix = static_cast<SampleMix>(state.range(0));
  uint64_t index = 0;
  for (auto _ : state) {
    SynthSample s = synthesizeSample(sampleSeed(2024, index), sampleMaterial(mix, index));
    benchmark::DoNotOptimize(s.image.pixels.data());
    ++index;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SynthesizeSample)
    ->ArgName("mix")
    ->Arg(static_cast<int>(SampleMix::kLive))
    ->Arg(static_cast<int>(SampleMix::kArtificial))
    ->Unit(benchmark::kMillisecond);

// A whole sample on each sensor style, at its own frame size (the optical
// styles' frames hold up to 166 000 pixels against the reader's 120 000),
// live fingers and replicas of the materials in turn.
void BM_SynthesizeSensorStyle(benchmark::State& state) {
  const auto sensor = static_cast<SensorStyleId>(state.range(0));
  uint64_t index = 0;
  for (auto _ : state) {
    SynthSample s = synthesizeSample(sampleSeed(2025, index), sampleMaterial(SampleMix::kBoth, index), sensor);
    benchmark::DoNotOptimize(s.image.pixels.data());
    ++index;
  }
  state.SetLabel(sensorStyle(sensor).name);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SynthesizeSensorStyle)
    ->ArgName("style")
    ->DenseRange(0, static_cast<int>(std::size(kSensorStyles)) - 1)
    ->Unit(benchmark::kMillisecond);

// One impression of several of a finger (five to a finger, as the real sets
// hold), on each sensor style: the finger is grown again for each.
void BM_SynthesizeImpression(benchmark::State& state) {
  const auto sensor = static_cast<SensorStyleId>(state.range(0));
  uint64_t index = 0;
  for (auto _ : state) {
    SynthSample s = synthesizeImpression(sampleSeed(2025, index / 5), static_cast<int32_t>(index % 5),
                                         sampleMaterial(SampleMix::kBoth, index / 5), sensor);
    benchmark::DoNotOptimize(s.image.pixels.data());
    ++index;
  }
  state.SetLabel(sensorStyle(sensor).name);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SynthesizeImpression)
    ->ArgName("style")
    ->DenseRange(0, static_cast<int>(std::size(kSensorStyles)) - 1)
    ->Unit(benchmark::kMillisecond);

void BM_GrowFinger(benchmark::State& state) {
  uint64_t seed = 1;
  for (auto _ : state) {
    Finger finger(seed++);
    benchmark::DoNotOptimize(finger.ridges().values.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GrowFinger)->Unit(benchmark::kMillisecond);

void BM_RenderImpression(benchmark::State& state) {
  const Finger finger(7);
  Random random(7);
  const ImpressionStyle style = drawStyle(Material::kLive, random);
  ridgekit::imagefile::GreyImage image(kSampleRows, kSampleCols);
  GroundTruth truth;
  uint64_t seed = 1;
  for (auto _ : state) {
    renderImpression(finger, Placement{}, style, seed++, image, &truth);
    benchmark::DoNotOptimize(image.pixels.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RenderImpression)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// Not a speed figure: the mean angle between the ground-truth ridge flow and
// the flow a plain structure tensor measures on the pixels, over 24 samples
// per class, reported as the counter "mean_error_deg".
void BM_OrientationAgreement(benchmark::State& state) {
  const auto mix = static_cast<SampleMix>(state.range(0));
  double error = 0.0;
  double worst = 0.0;
  for (auto _ : state) {
    error = 0.0;
    worst = 0.0;
    for (uint64_t i = 0; i < 24; ++i) {
      const SynthSample s = synthesizeSample(sampleSeed(99, i), sampleMaterial(mix, i));
      int blocks = 0;
      const double e = meanOrientationError(s.image, s.truth, &blocks);
      error += e / 24.0;
      worst = e > worst ? e : worst;
    }
  }
  state.counters["mean_error_deg"] = error;
  state.counters["worst_image_deg"] = worst;
}
BENCHMARK(BM_OrientationAgreement)
    ->ArgName("mix")
    ->Arg(static_cast<int>(SampleMix::kLive))
    ->Arg(static_cast<int>(SampleMix::kArtificial))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
