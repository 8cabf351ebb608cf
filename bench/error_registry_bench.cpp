/*
 * Times one error being raised with a file name and its text being taken back into a caller buffer
 * of kErrorTextSize characters.
 */
#include <benchmark/benchmark.h>

#include "base/error_registry.h"
#include "ridgekit/errors.h"

namespace {

void BM_RaiseAndTakeError(benchmark::State& state) {
  char text[ridgekit::base::kErrorTextSize];
  for (auto _ : state) {
    ridgekit::base::raiseError(ridgekit::base::kOpenFile, "capture-0001.png");
    takeErrorText(text);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_RaiseAndTakeError);

}  // namespace
