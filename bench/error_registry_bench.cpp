#include <benchmark/benchmark.h>

#include "ridgekit/errors.h"
#include "scoring/error_registry.h"

namespace {

void BM_RaiseAndTakeError(benchmark::State& state) {
  char text[ridgekit::scoring::kErrorTextSize];
  for (auto _ : state) {
    ridgekit::scoring::raiseError(ridgekit::scoring::kOpenFile, "capture-0001.png");
    takeErrorText(text);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_RaiseAndTakeError);

}  // namespace
