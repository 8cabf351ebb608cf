/*
 * Builds an empty MLP model with zero-filled weight and range arrays sized from its three
 * dimensions, reporting bad sizes or exhausted memory to the error registry and returning nullptr
 * instead of throwing.
 */
#include "model/mlp_model.h"

#include <new>

#include "base/error_registry.h"

namespace ridgekit::model {

std::unique_ptr<MlpModel> newMlpModel(int32_t inputs, int32_t hidden, int32_t outputs) {
  if (!mlpDimensionValid(inputs) || !mlpDimensionValid(hidden) || !mlpDimensionValid(outputs)) {
    base::raiseError(base::kBadArgument, "MLP size (inputs, hidden units and outputs must each be 1 to 65536)");
    return nullptr;
  }
  try {
    auto m = std::make_unique<MlpModel>();
    m->inputs = inputs;
    m->hidden = hidden;
    m->outputs = outputs;
    const auto i = static_cast<std::size_t>(inputs);
    const auto h = static_cast<std::size_t>(hidden);
    const auto o = static_cast<std::size_t>(outputs);
    // Example: 254 inputs and 16 hidden units give weights1 of 255 x 16 = 4080 entries, the extra
    // row holding the biases.
    m->weights1.assign((i + 1) * h, 0);
    m->weights2.assign((h + 1) * o, 0);
    m->inputMin.assign(i, 0);
    m->inputMax.assign(i, 0);
    return m;
  } catch (const std::bad_alloc&) {
    base::raiseError(base::kOutOfMemory);
    return nullptr;
  }
}

void releaseMlpModel(std::unique_ptr<MlpModel>& model) { model.reset(); }

}  // namespace ridgekit::model
