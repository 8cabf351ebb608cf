// What a host does with a loaded model: score a vector with each model the
// file held. Loaded models must score without fault.
#pragma once

#include <cstdint>
#include <vector>

#include "base/error_registry.h"
#include "model/feature_table.h"
#include "model/model_file.h"
#include "scoring/mlp_scorer.h"
#include "scoring/svm_scorer.h"

namespace ridgekit::fuzz {

inline model::FeatureTable probeTable(int32_t features) {
  model::FeatureTable table;
  table.features = features;
  table.samples = 2;
  table.values.resize(static_cast<std::size_t>(features) * 2);
  // One vector of small values, one of extreme ones.
  for (std::size_t i = 0; i < table.values.size(); ++i) {
    table.values[i] = i < static_cast<std::size_t>(features) ? static_cast<int32_t>(i % 97) - 40
                                                             : (i % 2 == 0 ? INT32_MAX : INT32_MIN);
  }
  table.labels = {0, 1};
  return table;
}

// What was read writes back, and the image written reads again: the reader
// accepts nothing the writer cannot reproduce.
inline void writeBack(const model::ModelFileContents& contents, model::ModelCipher cipher) {
  if (!contents.limits) return;  // every file the writer makes holds limits
  std::vector<uint8_t> bytes;
  if (!model::serializeModelFile(contents.limits.get(), contents.mlp.get(), contents.svm.get(), contents.samples.get(),
                                 bytes, cipher)) {
    __builtin_trap();
  }
  model::ModelSections all;
  all.samples = true;
  model::ModelFileContents again;
  model::parseModelFile(bytes, "written.rkm", all, again, cipher);
  if (base::currentError() != 0) __builtin_trap();
}

inline void useModel(const model::ModelFileContents& contents) {
  int32_t scores[2] = {0, 0};
  if (contents.mlp) {
    const model::FeatureTable table = probeTable(contents.mlp->inputs);
    scoring::mlpScore(table, *contents.mlp, scores);
    base::clearError();
  }
  if (contents.svm) {
    model::FeatureTable table = probeTable(contents.svm->features);
    scoring::svmScore(table, *contents.svm, scores);
    base::clearError();
  }
}

}  // namespace ridgekit::fuzz
