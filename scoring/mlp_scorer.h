// Scoring with the integer multilayer perceptron: scores 0 to 1000, higher
// meaning more likely a live finger.
#pragma once

#include <cstdint>

#include "model/feature_table.h"
#include "model/mlp_model.h"

namespace ridgekit::scoring {

// Scores of both models run 0 to 1000; a score at or above kScoreThreshold
// is taken as live, below it as artificial.
inline constexpr int32_t kMlpScoreMax = 1000;
inline constexpr int32_t kScoreThreshold = 500;

// Scores every sample of `table` into scores[0..samples). Refuses (code 28)
// a model with more inputs than the table has features.
void mlpScore(const model::FeatureTable& table, const model::MlpModel& mlp, int32_t* scores);

// The output of one vector (`features` entries) before halving and limiting.
// Sums are formed in 64 bits, so no input range overflows.
int64_t mlpRawOutput(const int32_t* vector, int32_t features, const model::MlpModel& mlp);

// Rounded division, halves away from zero (truncating divisions underneath).
int64_t divRoundWide(int64_t a, int64_t b);

}  // namespace ridgekit::scoring
