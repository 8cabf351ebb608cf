// The support-vector scorer's model: a two-class libsvm model with the
// feature ranges and decision statistics of its training data. Training and
// scoring with it are the scoring face's work (scoring/svm_scorer.h).
#pragma once

#include <libsvm/svm.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace ridgekit::model {

struct SvmModelDeleter {
  void operator()(svm_model* m) const { svm_free_and_destroy_model(&m); }
};
using SvmModelPtr = std::unique_ptr<svm_model, SvmModelDeleter>;

struct SvmScorer {
  int32_t features = 0;             // feature count of the vectors it scores
  std::vector<int32_t> featureMin;  // per feature: range over the training samples
  std::vector<int32_t> featureMax;
  double decisionMin = 0.0;  // decision values over the training samples
  double decisionMax = 0.0;
  double decisionMean = 0.0;
  double decisionSpread = 0.0;  // root mean squared deviation from the mean
  // The libsvm model. It always owns its support vectors (free_sv = 1), both
  // after training and after reading a file, so nothing else must outlive it.
  SvmModelPtr model;
};

// Upper bound on the feature count of a scorer read from outside.
inline constexpr int32_t kSvmMaxFeatures = 65536;

void releaseSvmScorer(std::unique_ptr<SvmScorer>& scorer);

}  // namespace ridgekit::model
