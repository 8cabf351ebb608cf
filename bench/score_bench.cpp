// scoreImage end to end (size check, enhancement, features, model) with the
// bundled model's MLP and SVM scorer, on one 300 x 400 synthetic live print.
#include <benchmark/benchmark.h>

#include <string>

#include "base/error_registry.h"
#include "imagefile/grey_image.h"
#include "imagefile/image_file.h"
#include "scoring/scoring_context.h"

namespace {

using namespace ridgekit;

// Loads the synthetic image and the default model from the source tree and times only scoreImage
// with the given selector. The error registry is cleared first so a leftover error does not fail
// this run, and is read again after the loop.
void scoreBench(benchmark::State& state, int32_t selector) {
  base::clearError();
  imagefile::GreyImage image;
  const std::string docs = std::string(RIDGEKIT_SOURCE_DIR) + "/docs/synthetic-live.png";
  const std::string model = std::string(RIDGEKIT_SOURCE_DIR) + "/models/default.rkm";
  scoring::initScoring();
  // Short-circuit: the model is loaded only after the image loads. Either failure skips the run
  // with the registry's message.
  if (!imagefile::loadGreyImage(docs, image) || scoring::loadModelFile(model) != 0) {
    state.SkipWithError(base::takeErrorMessage().c_str());
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(scoring::scoreImage(image.pixels.data(), image.rows, image.cols, selector));
  }
  // An error raised inside the loop fails the whole run.
  if (base::currentError() != 0) state.SkipWithError(base::takeErrorMessage().c_str());
  scoring::releaseScoring();
}

// The two benchmarks differ only in the model selector.
void BM_ScoreImageMlp(benchmark::State& state) { scoreBench(state, scoring::kSelectMlp); }
void BM_ScoreImageSvm(benchmark::State& state) { scoreBench(state, scoring::kSelectSvm); }

BENCHMARK(BM_ScoreImageMlp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScoreImageSvm)->Unit(benchmark::kMillisecond);

}  // namespace
