// Scoring a 312 x 372 image read at 569 dpi (the size and resolution of a
// common optical reader) with the bundled model, preparing (near 500 dpi the
// image is taken as read) and fitting included; and resampling to 500 dpi
// alone. The image is the synthetic
// sample enlarged to 569 dpi, or a real one when the shared real data is
// present (it is read from there, never copied).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/error_registry.h"
#include "imagefile/grey_image.h"
#include "imagefile/image_file.h"
#include "scoring/bundled_model.h"
#include "scoring/resample.h"
#include "scoring/resolution_scoring.h"
#include "scoring/scoring_context.h"

#ifndef RIDGEKIT_REAL_DATA_DIR
#define RIDGEKIT_REAL_DATA_DIR ""
#endif

namespace {

using namespace ridgekit;

constexpr int32_t kRows = 372;
constexpr int32_t kCols = 312;
constexpr int32_t kDpi = 569;

// The synthetic sample at 569 dpi, its middle 372 x 312 pixels.
bool syntheticAt569(imagefile::GreyImage& out) {
  imagefile::GreyImage live;
  if (!imagefile::loadGreyImage(std::string(RIDGEKIT_SOURCE_DIR) + "/docs/synthetic-live.png", live)) return false;
  imagefile::GreyImage big;
  scoring::resampleImage(live.pixels.data(), live.rows, live.cols, 500, kDpi, big.pixels, big.rows, big.cols);
  out = imagefile::GreyImage(kRows, kCols);
  const int32_t top = (big.rows - kRows) / 2, left = (big.cols - kCols) / 2;
  for (int32_t y = 0; y < kRows; ++y) {
    for (int32_t x = 0; x < kCols; ++x) out.at(y, x) = big.at(top + y, left + x);
  }
  return true;
}

std::string realImage() {
  const char* env = std::getenv("RIDGEKIT_REAL_DATA");
  const std::string root = env != nullptr && *env != '\0' ? env : RIDGEKIT_REAL_DATA_DIR;
  return root.empty() ? "" : root + "/lv13_train/live/1_1.png";
}

void scoreAt569(benchmark::State& state, const imagefile::GreyImage& image, int32_t selector) {
  scoring::initScoring();
  if (scoring::loadModelFile(scoring::bundledModelPath()) != 0) {
    state.SkipWithError(base::takeErrorMessage().c_str());
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        scoring::scoreImageAtResolution(image.pixels.data(), image.rows, image.cols, kDpi, selector));
  }
  if (base::currentError() != 0) state.SkipWithError(base::takeErrorMessage().c_str());
  scoring::releaseScoring();
}

void BM_ScoreAt569DpiSynthetic(benchmark::State& state) {
  base::clearError();
  imagefile::GreyImage image;
  if (!syntheticAt569(image)) {
    state.SkipWithError(base::takeErrorMessage().c_str());
    return;
  }
  scoreAt569(state, image, static_cast<int32_t>(state.range(0)));
}

void BM_ScoreAt569DpiReal(benchmark::State& state) {
  base::clearError();
  imagefile::GreyImage image;
  const std::string path = realImage();
  std::error_code ec;
  if (path.empty() || !std::filesystem::exists(path, ec)) {
    state.SkipWithError("no shared real data (set RIDGEKIT_REAL_DATA)");
    return;
  }
  if (!imagefile::loadGreyImage(path, image)) {
    state.SkipWithError(base::takeErrorMessage().c_str());
    return;
  }
  scoreAt569(state, image, static_cast<int32_t>(state.range(0)));
}

void BM_Resample569To500(benchmark::State& state) {
  base::clearError();
  imagefile::GreyImage image;
  if (!syntheticAt569(image)) {
    state.SkipWithError(base::takeErrorMessage().c_str());
    return;
  }
  std::vector<uint8_t> out;
  int32_t rows = 0, cols = 0;
  for (auto _ : state) {
    scoring::resampleImage(image.pixels.data(), image.rows, image.cols, kDpi, 500, out, rows, cols);
    benchmark::DoNotOptimize(out.data());
  }
}

// Argument: the model selector (0 MLP, 1 SVM).
BENCHMARK(BM_ScoreAt569DpiSynthetic)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScoreAt569DpiReal)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Resample569To500)->Unit(benchmark::kMicrosecond);

}  // namespace
