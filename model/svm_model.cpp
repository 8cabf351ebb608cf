/*
 * Freeing a scorer destroys its libsvm model through the deleter.
 */
#include "model/svm_model.h"

namespace ridgekit::model {

void releaseSvmScorer(std::unique_ptr<SvmScorer>& scorer) { scorer.reset(); }

}  // namespace ridgekit::model
