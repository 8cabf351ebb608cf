// The integer multilayer perceptron: one hidden layer, scores 0 to 1000,
// higher meaning more likely a live finger.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "scoring/feature_table.h"

namespace ridgekit::scoring {

struct MlpModel {
  int32_t inputs = 0;   // the first `inputs` features of a vector are used
  int32_t hidden = 0;   // hidden units
  int32_t outputs = 0;  // output units; only output 0 is evaluated
  // (inputs + 1) x hidden: entry h is the bias of unit h, entry
  // (i + 1) x hidden + h the weight from input i to unit h.
  std::vector<int32_t> weights1;
  // (hidden + 1) x outputs: entry o is the bias of output o, entry
  // (h + 1) x outputs + o the weight from hidden unit h.
  std::vector<int32_t> weights2;
  std::vector<int32_t> inputMin;  // per input: lower end of its training range
  std::vector<int32_t> inputMax;  // per input: upper end, never below inputMin
};

// Upper bound on each of inputs, hidden and outputs: far above any useful
// network, low enough that every array size fits comfortably in memory.
inline constexpr int32_t kMlpMaxDimension = 65536;

// Scores of both models run 0 to 1000; a score at or above kScoreThreshold
// is taken as live, below it as artificial.
inline constexpr int32_t kMlpScoreMax = 1000;
inline constexpr int32_t kScoreThreshold = 500;

// A model with zeroed arrays of the sizes above; nullptr with code 3 when
// memory runs out, or with code 25 when a size is not in 1..kMlpMaxDimension.
std::unique_ptr<MlpModel> newMlpModel(int32_t inputs, int32_t hidden, int32_t outputs);
void releaseMlpModel(std::unique_ptr<MlpModel>& model);

// Scores every sample of `table` into scores[0..samples). Refuses (code 28)
// a model with more inputs than the table has features.
void mlpScore(const FeatureTable& table, const MlpModel& mlp, int32_t* scores);

// The output of one vector (`features` entries) before halving and limiting.
// Sums are formed in 64 bits, so no input range overflows.
int64_t mlpRawOutput(const int32_t* vector, int32_t features, const MlpModel& mlp);

// Rounded division, halves away from zero (truncating divisions underneath).
int64_t divRoundWide(int64_t a, int64_t b);

}  // namespace ridgekit::scoring
