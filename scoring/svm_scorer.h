// The support-vector scorer: a two-class libsvm model whose decision value is
// standardised with statistics of its training data and mapped onto scores
// 0 to 1000, higher meaning more likely a live finger (label 1).
#pragma once

#include <libsvm/svm.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "model/feature_table.h"
#include "model/svm_model.h"

namespace ridgekit::scoring {

// Score = standardised decision value x scoreScale + scoreOffset, limited
// to 0..scoreCeiling. With scale 200 the middle +-2.5 standard deviations of
// the training decision values span the whole range, like the MLP's 0..1000,
// and the training mean lands on 500.
inline constexpr double scoreScale = 200.0;
inline constexpr double scoreOffset = 500.0;
inline constexpr double scoreCeiling = 1000.0;
// roundToInt rounds halves away from zero: offset 0.5, sign taken at 0.
inline constexpr double roundOffset = 0.5;
inline constexpr double roundThreshold = 0.0;

int32_t roundToInt(double x);

// C-SVC with an RBF kernel and the fixed defaults described in the source.
svm_parameter defaultSvmParameters();

// Trains a scorer on a labelled table (labels 0 and 1, both present).
// Raises code 25 for an unusable table or parameters, code 3 when memory
// runs out; returns nullptr then. Uses and then empties table.scaled.
std::unique_ptr<model::SvmScorer> trainSvmScorer(model::FeatureTable& table, const svm_parameter& parameters);
// The same with the feature ranges given (table.features entries each, for
// instance a standardisation). With `balancedMean` the stored decision mean,
// where scores cross 500, is the mean of the two classes' mean decision
// values, so the larger class does not pull the threshold towards itself.
std::unique_ptr<model::SvmScorer> trainSvmScorer(model::FeatureTable& table, const svm_parameter& parameters,
                                                 const std::vector<int32_t>& featureMin,
                                                 const std::vector<int32_t>& featureMax, bool balancedMean);

// Scores every sample of `table` into scores[0..samples). Refuses (code 28)
// a scorer whose feature count differs from the table's. A scorer whose
// training decision values were all equal (spread 0) scores every sample at
// the midpoint, scoreOffset, instead of dividing by 0.
void svmScore(model::FeatureTable& table, const model::SvmScorer& scorer, int32_t* scores);

// The decision value of one scaled sample, oriented so that positive means
// label 1 whatever order libsvm gave the two classes.
double orientedDecision(const svm_model& model, const svm_node* nodes);
bool firstLabelIsArtificial(const svm_model& model);

// Routes libsvm's output: warnings go to stderr, progress chatter is dropped.
void installSvmPrintFilter();

}  // namespace ridgekit::scoring
