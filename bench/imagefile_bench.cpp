// Reading and writing a 300 x 400 grey image (the captured image size) as
// BMP and PNG, through the same entry points the host uses.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/error_registry.h"
#include "imagefile/grey_image.h"
#include "imagefile/image_file.h"
#include "ridgekit/imagefile.h"
#include "sim/ridge_pattern.h"

namespace {

using ridgekit::imagefile::GreyImage;

// Built on the first call and then shared by all four benchmarks. The image's rows and cols are
// passed to the write and read calls below.
const GreyImage& benchImage() {
  static const GreyImage image = ridgekit::sim::fingertipRings(400, 300);
  return image;
}

// The file sits in the system temp directory. Only the extension differs between the BMP and PNG
// runs.
std::string benchFile(const char* extension) {
  return (std::filesystem::temp_directory_path() / (std::string("ridgekit-bench") + extension)).string();
}

void writeImage(benchmark::State& state, const char* extension) {
  const GreyImage& image = benchImage();
  const std::string file = benchFile(extension);
  for (auto _ : state) {
    writeImageFile(file.c_str(), image.pixels.data(), image.rows, image.cols);
    // Failures come through the error registry, not a return value, so a failing write ends the
    // run with the registry's message instead of timing failed calls.
    if (ridgekit::base::currentError() != 0) {
      state.SkipWithError(ridgekit::base::takeErrorMessage().c_str());
      break;
    }
  }
  // Counts raw pixel bytes, 300 * 400 = 120000 per iteration, not file size. This puts BMP and PNG
  // on the same base.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(image.pixels.size()));
  // Also reached after a skip, because break only leaves the timed loop.
  std::filesystem::remove(file);
}

void readImage(benchmark::State& state, const char* extension) {
  const GreyImage& image = benchImage();
  const std::string file = benchFile(extension);
  // Writes the file once, untimed, so the read loop has something to read. Its error is not
  // checked here, so a failure surfaces on the first read.
  writeImageFile(file.c_str(), image.pixels.data(), image.rows, image.cols);
  for (auto _ : state) {
    uint8_t* pixels = nullptr;
    int32_t rows = 0;
    int32_t cols = 0;
    readImageFile(file.c_str(), &pixels, &rows, &cols);
    if (ridgekit::base::currentError() != 0) {
      state.SkipWithError(ridgekit::base::takeErrorMessage().c_str());
      break;
    }
    benchmark::DoNotOptimize(pixels);
    // The buffer handed back is released every iteration, which keeps memory flat across the loop.
    releaseImageBuffer(pixels);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(image.pixels.size()));
  std::filesystem::remove(file);
}

void BM_WriteBmp300x400(benchmark::State& state) { writeImage(state, ".bmp"); }
void BM_ReadBmp300x400(benchmark::State& state) { readImage(state, ".bmp"); }
void BM_WritePng300x400(benchmark::State& state) { writeImage(state, ".png"); }
void BM_ReadPng300x400(benchmark::State& state) { readImage(state, ".png"); }

BENCHMARK(BM_WriteBmp300x400);
BENCHMARK(BM_ReadBmp300x400);
BENCHMARK(BM_WritePng300x400);
BENCHMARK(BM_ReadPng300x400);

}  // namespace
