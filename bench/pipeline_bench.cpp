// Each step of the image-to-features path, and the whole path, on one
// 300 x 400 synthetic live fingerprint.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "base/error_registry.h"
#include "imagefile/grey_image.h"
#include "model/feature_table.h"
#include "scoring/block_grid.h"
#include "scoring/block_segmentation.h"
#include "scoring/enhance.h"
#include "scoring/features.h"
#include "scoring/first_stage_filter.h"
#include "scoring/orientation_map.h"
#include "scoring/oriented_filter.h"
#include "scoring/profile_features.h"
#include "scoring/region_labels.h"
#include "scoring/skeleton.h"
#include "scoring/spot_features.h"
#include "scoring/texture_features.h"
#include "sim/synth.h"

namespace {

using namespace ridgekit;
using namespace ridgekit::scoring;

// The test image and the state after each step, computed once.
struct Stages {
  imagefile::GreyImage input;
  // Derived from the image's rows and cols. Its cells() sizes the block-level buffers: mask,
  // omapIn and omap.
  BlockGrid grid;
  std::vector<uint8_t> mask;        // after segmentation
  std::vector<uint8_t> firstStage;  // first-stage output
  std::vector<uint8_t> omapIn;      // foreground flags before orientation
  std::vector<uint8_t> omap;        // orientation after quality cut and crop
  std::vector<uint8_t> oriented;    // oriented-filter output
  std::vector<uint8_t> marked;      // class codes before thinning
  std::vector<uint8_t> work;        // final class codes

  // Runs the steps in pipeline order, each feeding the next, so every benchmark below can start
  // from the real input of the step it times.
  Stages() {
    input = sim::synthesizeSample(sim::sampleSeed(1, 0), sim::Material::kLive).image;
    grid = BlockGrid::forImage(input.rows, input.cols);
    // Starts the mask zeroed, the same state BM_SegmentBlocks restores before each of its calls.
    mask.assign(static_cast<std::size_t>(grid.cells()), 0);
    segmentBlocks(mask.data(), grid.blockRows, grid.blockCols, input.pixels.data(), input.rows, input.cols);
    firstStage.assign(input.pixels.size(), 0);
    firstStageFilter(firstStage.data(), input.pixels.data(), mask.data(), input.rows, input.cols, grid.blockCols);
    EnhanceTrace trace;
    work.assign(input.pixels.size(), 0);
    // The trace captures the kept orientation and the oriented-filter output. They become the
    // fixtures for the later steps instead of being recomputed, while work receives the final
    // class codes.
    enhanceImage(input.pixels.data(), work.data(), input.rows, input.cols, &trace);
    // The orientation step starts from the segmentation flags, so its input is a copy of the mask.
    omapIn = mask;
    omap = trace.orientationKept;
    oriented = trace.oriented;
    // markClasses writes class codes into a copy of the oriented output, guided by omap. The
    // result is the thinning benchmark's input.
    marked = oriented;
    markClasses(marked.data(), input.rows, input.cols, omap.data(), grid.blockCols);
  }
};

const Stages& stages() {
  // Function-local static: built on first use and shared by every benchmark in this file.
  static const Stages s;
  return s;
}

void BM_SegmentBlocks(benchmark::State& state) {
  const Stages& s = stages();
  std::vector<uint8_t> mask(s.mask.size());
  for (auto _ : state) {
    // Zeroed each iteration so every call starts from the same mask the constructor used.
    std::fill(mask.begin(), mask.end(), 0);
    segmentBlocks(mask.data(), s.grid.blockRows, s.grid.blockCols, s.input.pixels.data(), s.input.rows, s.input.cols);
    benchmark::DoNotOptimize(mask.data());
  }
}
BENCHMARK(BM_SegmentBlocks);

void BM_FirstStageFilter(benchmark::State& state) {
  const Stages& s = stages();
  std::vector<uint8_t> dst(s.input.pixels.size());
  for (auto _ : state) {
    firstStageFilter(dst.data(), s.input.pixels.data(), s.mask.data(), s.input.rows, s.input.cols, s.grid.blockCols);
    benchmark::DoNotOptimize(dst.data());
  }
}
BENCHMARK(BM_FirstStageFilter);

void BM_OrientationAndQuality(benchmark::State& state) {
  const Stages& s = stages();
  std::vector<uint8_t> omap(s.mask.size());
  std::vector<uint8_t> qmap(s.mask.size());
  for (auto _ : state) {
    // Both maps are passed as writable buffers, so they are rebuilt each iteration. qmap gets 1
    // wherever the flag is non-zero: a flag of 3 gives 1, a flag of 0 gives 0.
    omap = s.omapIn;
    for (std::size_t i = 0; i < qmap.size(); ++i) qmap[i] = omap[i] != 0 ? 1 : 0;
    buildOrientationAndQuality(s.input.pixels.data(), s.firstStage.data(), s.input.rows, s.input.cols, omap.data(),
                               qmap.data(), s.grid.blockRows, s.grid.blockCols);
    // Keeping the largest region counts as part of this step's timed cost.
    keepLargestRegion(qmap.data(), s.grid.blockRows, s.grid.blockCols);
    benchmark::DoNotOptimize(omap.data());
  }
}
BENCHMARK(BM_OrientationAndQuality);

void BM_OrientedFilter(benchmark::State& state) {
  const Stages& s = stages();
  std::vector<uint8_t> img(s.firstStage.size());
  for (auto _ : state) {
    // orientedFilter works on img in place, so the first-stage output is copied back each time.
    // The copy is inside the timing.
    img = s.firstStage;
    orientedFilter(img.data(), s.omap.data(), s.input.rows, s.input.cols, s.grid.blockCols);
    benchmark::DoNotOptimize(img.data());
  }
}
BENCHMARK(BM_OrientedFilter);

void BM_Skeletons(benchmark::State& state) {
  const Stages& s = stages();
  std::vector<uint8_t> img(s.marked.size());
  for (auto _ : state) {
    // Thinning works in place. It runs dark then bright, each thinning followed by its junction
    // cut, starting from the restored class codes.
    img = s.marked;
    thinClass(img.data(), s.input.rows, s.input.cols, kDarkSkeleton);
    cutJunctions(img.data(), s.input.rows, s.input.cols, kDarkSkeleton);
    thinClass(img.data(), s.input.rows, s.input.cols, kBrightSkeleton);
    cutJunctions(img.data(), s.input.rows, s.input.cols, kBrightSkeleton);
    benchmark::DoNotOptimize(img.data());
  }
}
BENCHMARK(BM_Skeletons);

void BM_EnhanceImage(benchmark::State& state) {
  const Stages& s = stages();
  std::vector<uint8_t> work(s.input.pixels.size());
  for (auto _ : state) {
    // Unlike the constructor's call, this one passes no trace.
    enhanceImage(s.input.pixels.data(), work.data(), s.input.rows, s.input.cols);
    benchmark::DoNotOptimize(work.data());
  }
}
BENCHMARK(BM_EnhanceImage);

void BM_GreyHistogram(benchmark::State& state) {
  const Stages& s = stages();
  int32_t out[64];
  for (auto _ : state) {
    greyHistogram(s.input.pixels.data(), s.work.data(), s.input.rows, s.input.cols, out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_GreyHistogram);

void BM_Profiles(benchmark::State& state) {
  const Stages& s = stages();
  // A writable copy of the const fixture, made once. Both calls write into the same out array.
  std::vector<uint8_t> work = s.work;
  int32_t out[kProfileEntries];
  for (auto _ : state) {
    profileStatistics(s.input.pixels.data(), work.data(), s.input.rows, s.input.cols, kDarkSkeleton, out);
    profileStatistics(s.input.pixels.data(), work.data(), s.input.rows, s.input.cols, kBrightSkeleton, out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_Profiles);

void BM_Spots(benchmark::State& state) {
  const Stages& s = stages();
  std::vector<uint8_t> work = s.work;
  int32_t out[kSpotEntries];
  for (auto _ : state) {
    spotStatistics(s.input.pixels.data(), work.data(), s.input.rows, s.input.cols, out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_Spots);

void BM_BinaryPatterns(benchmark::State& state) {
  const Stages& s = stages();
  int32_t out[kLbpClassCount];
  for (auto _ : state) {
    // The two calls differ only in their last argument, 1 and 2, and both write into out.
    lbpHistogram(s.input.pixels.data(), s.work.data(), s.input.rows, s.input.cols, 1, out);
    lbpHistogram(s.input.pixels.data(), s.work.data(), s.input.rows, s.input.cols, 2, out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_BinaryPatterns);

void BM_PhaseCodes(benchmark::State& state) {
  const Stages& s = stages();
  int32_t out[kPhaseClassCount];
  for (auto _ : state) {
    phaseHistogram(s.input.pixels.data(), s.work.data(), s.input.rows, s.input.cols, out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_PhaseCodes);

void BM_ComputeFeatures(benchmark::State& state) {
  const Stages& s = stages();
  // Copied once before the loop and not restored between iterations.
  std::vector<uint8_t> work = s.work;
  model::FeatureVector v{};
  for (auto _ : state) {
    computeFeatures(s.input.pixels.data(), work.data(), v.data(), s.input.rows, s.input.cols);
    benchmark::DoNotOptimize(v.data());
  }
}
BENCHMARK(BM_ComputeFeatures);

// The whole path from image to the 254 features.
void BM_ImageToFeatures(benchmark::State& state) {
  const Stages& s = stages();
  // Each iteration enhances into work and then computes features from it, so both costs are
  // counted.
  std::vector<uint8_t> work(s.input.pixels.size());
  model::FeatureVector v{};
  for (auto _ : state) {
    enhanceImage(s.input.pixels.data(), work.data(), s.input.rows, s.input.cols);
    computeFeatures(s.input.pixels.data(), work.data(), v.data(), s.input.rows, s.input.cols);
    benchmark::DoNotOptimize(v.data());
  }
  // Checked only after the loop, so an error raised in any iteration marks the whole run.
  if (base::currentError() != 0) state.SkipWithError("pipeline raised an error");
}
BENCHMARK(BM_ImageToFeatures);

}  // namespace
