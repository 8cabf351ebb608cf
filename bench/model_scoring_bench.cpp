// Cost of the scoring models on one 254-feature vector, and of the cipher
// on one support vector's nodes, the unit of model file reading.
#include <benchmark/benchmark.h>

#include <vector>

#include "imagefile/aes256.h"
#include "scoring/mlp_trainer.h"
#include "scoring/svm_scorer.h"
#include "tests/support/synthetic_tables.h"

namespace {

using namespace ridgekit;

// The MLP is trained once outside the timed loop, with hidden width 16 or 32 from the argument and
// 5 epochs. Only mlpScore on the one-row table is timed.
void BM_MlpScoreOneVector(benchmark::State& state) {
  model::FeatureTable train = testsupport::makeTable(model::kFeatureCount, 200, 1, 300);
  scoring::MlpTrainingOptions options;
  options.hidden = static_cast<int32_t>(state.range(0));
  options.epochs = 5;
  auto mlp = scoring::trainMlpModel(train, options);
  model::FeatureTable one = testsupport::makeTable(model::kFeatureCount, 1, 2, 300);
  int32_t score = 0;
  for (auto _ : state) {
    scoring::mlpScore(one, *mlp, &score);
    benchmark::DoNotOptimize(score);
  }
}
BENCHMARK(BM_MlpScoreOneVector)->Arg(16)->Arg(32);

void BM_SvmScoreOneVector(benchmark::State& state) {
  // The argument, 400 or 1000, sets the training table's size, so scoring time is measured for
  // each scorer trained on it.
  model::FeatureTable train =
      testsupport::makeTable(model::kFeatureCount, static_cast<int32_t>(state.range(0)), 3, 150);
  auto scorer = scoring::trainSvmScorer(train, scoring::defaultSvmParameters());
  model::FeatureTable one = testsupport::makeTable(model::kFeatureCount, 1, 4, 150);
  int32_t score = 0;
  for (auto _ : state) {
    scoring::svmScore(one, *scorer, &score);
    benchmark::DoNotOptimize(score);
  }
  // Set after the loop, from the trained scorer's model, next to the per-score time.
  state.counters["support_vectors"] = scorer->model->l;
}
BENCHMARK(BM_SvmScoreOneVector)->Arg(400)->Arg(1000);

void BM_DecipherSupportVectorNodes(benchmark::State& state) {
  // 254 * 12 = 3048 bytes, deciphered with a fixed 32-byte key.
  std::vector<uint8_t> nodes(model::kFeatureCount * 12, 0x5a);
  const uint8_t key[32] = {1, 2, 3};
  for (auto _ : state) {
    // Deciphers in place, so each iteration works on the previous one's output. The size never
    // changes, so the work per iteration stays the same.
    imagefile::aes256DecryptBuffer(nodes.data(), key, static_cast<int32_t>(nodes.size()));
    benchmark::DoNotOptimize(nodes.data());
  }
  // The bytes counter is iterations * 3048.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(nodes.size()));
}
BENCHMARK(BM_DecipherSupportVectorNodes);

}  // namespace
