// Images per second of a batch of files scored by scoreImageFiles (read,
// resample, enhance, features, MLP) at 1 and 2 threads: the batch's
// parallel speed-up is the ratio of the two rates.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/error_registry.h"
#include "scoring/batch_scoring.h"
#include "scoring/scoring_context.h"

namespace {

using namespace ridgekit;

// Four sample prints repeated: 32 files per batch, long enough to keep two threads busy.
std::vector<std::string> batchFiles() {
  const std::string docs = std::string(RIDGEKIT_SOURCE_DIR) + "/docs/";
  std::vector<std::string> files;
  for (int round = 0; round < 8; ++round) {
    for (const char* name :
         {"synthetic-live.png", "synthetic-glossy-replica.png", "synthetic-cast-replica.png", "sample.bmp"}) {
      files.push_back(docs + name);
    }
  }
  return files;
}

void BM_ScoreImageFiles(benchmark::State& state) {
  base::clearError();
  scoring::initScoring();
  if (scoring::loadModelFile(std::string(RIDGEKIT_SOURCE_DIR) + "/models/default.rkm") != 0) {
    state.SkipWithError(base::takeErrorMessage().c_str());
    return;
  }
  const std::vector<std::string> files = batchFiles();
  const auto threads = static_cast<int32_t>(state.range(0));
  std::size_t failed = 0;
  for (auto _ : state) failed += scoring::scoreImageFiles(files, 500, scoring::kSelectMlp, threads, nullptr);
  if (failed != 0) state.SkipWithError("some images of the batch failed");
  state.counters["images/s"] = benchmark::Counter(
      static_cast<double>(files.size()) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  scoring::releaseScoring();
}

BENCHMARK(BM_ScoreImageFiles)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
