// The integer multilayer perceptron's model: one hidden layer of integer
// weights and the training range of every input. Scoring with it is the
// scoring face's work (scoring/mlp_scorer.h).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace ridgekit::model {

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

inline bool mlpDimensionValid(int32_t v) { return v >= 1 && v <= kMlpMaxDimension; }

// A model with zeroed arrays of the sizes above; nullptr with code 3 when
// memory runs out, or with code 25 when a size is not in 1..kMlpMaxDimension.
std::unique_ptr<MlpModel> newMlpModel(int32_t inputs, int32_t hidden, int32_t outputs);
void releaseMlpModel(std::unique_ptr<MlpModel>& model);

}  // namespace ridgekit::model
