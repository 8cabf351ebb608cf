/*
 * Measures how well two feature sets can be told apart. measureRealism maps each side's group
 * names to ids, prefixed so real and synthetic names never collide, and has assignGroupedFolds put
 * each group wholly in one fold. It then runs crossValidate once over all kFeatureCount columns
 * and once per feature family. crossValidate trains one SVM per fold on the other folds and labels
 * held-out rows by comparing their score with the score at a zero decision value. It returns the
 * mean of the two sides' hit rates, so unequal set sizes do not tilt the result.
 */
#include "tools/realism.h"

#include <algorithm>
#include <map>

#include "base/error_registry.h"
#include "model/feature_table.h"
#include "scoring/grouped_folds.h"
#include "scoring/svm_scorer.h"

namespace ridgekit::tools {
namespace {

// A fixed, moderately hard margin: the measure asks whether the sets can be
// told apart at all, not for the best possible detector.
constexpr double kCost = 8.0;

// Balanced accuracy over the columns [first, first + count) of both sets.
double crossValidate(const RealismSet& real, const RealismSet& synthetic, const std::vector<int32_t>& folds,
                     int32_t foldCount, int32_t first, int32_t count) {
  // Rows below real.rows() are real and the rest synthetic; valueAt reads column first + j from
  // the side's values, which are laid out kFeatureCount per row.
  const int32_t n = real.rows() + synthetic.rows();
  const auto valueAt = [&](int32_t i, int32_t j) {
    const auto column = static_cast<std::size_t>(first + j);
    return i < real.rows()
               ? real.values[static_cast<std::size_t>(i) * model::kFeatureCount + column]
               : synthetic.values[static_cast<std::size_t>(i - real.rows()) * model::kFeatureCount + column];
  };
  // Rows left at 0 count as predicted real; this covers folds with no test rows and folds whose
  // training failed.
  std::vector<int32_t> predicted(static_cast<std::size_t>(n), 0);
  svm_parameter parameters = scoring::defaultSvmParameters();
  parameters.C = kCost;
  // Gamma shrinks with the number of columns: a 14-feature family gets about 0.071, and all
  // features get 1/kFeatureCount.
  parameters.gamma = 1.0 / count;
  for (int32_t f = 0; f < foldCount; ++f) {
    model::FeatureTable train;
    model::FeatureTable test;
    train.features = count;
    test.features = count;
    std::vector<int32_t> testRows;
    for (int32_t i = 0; i < n; ++i) {
      // Each row lands in exactly one table per fold. Only training rows carry a label; test rows
      // keep their global index in testRows so their predictions can be written back.
      model::FeatureTable& t = folds[static_cast<std::size_t>(i)] == f ? test : train;
      for (int32_t j = 0; j < count; ++j) t.values.push_back(valueAt(i, j));
      if (&t == &train) {
        train.labels.push_back(i < real.rows() ? 0 : 1);
      } else {
        testRows.push_back(i);
      }
      ++t.samples;
    }
    if (test.samples == 0) continue;
    const std::unique_ptr<model::SvmScorer> scorer = scoring::trainSvmScorer(train, parameters);
    if (!scorer) {
      // The pending error is cleared so that a failed fold leaves nothing behind for later error
      // reads.
      base::clearError();
      continue;  // counted as guessing "real" for this fold
    }
    std::vector<int32_t> scores(static_cast<std::size_t>(test.samples));
    scoring::svmScore(test, *scorer, scores.data());
    // The score where the decision value is 0.
    const double threshold =
        scorer->decisionSpread > 0.0
            ? scoring::scoreOffset - scorer->decisionMean / scorer->decisionSpread * scoring::scoreScale
            : scoring::scoreOffset;
    for (std::size_t k = 0; k < testRows.size(); ++k) {
      // A score at or above the zero-decision score is taken as synthetic (1).
      predicted[static_cast<std::size_t>(testRows[k])] = scores[k] >= threshold ? 1 : 0;
    }
  }
  int32_t realRight = 0;
  int32_t syntheticRight = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (i < real.rows()) {
      realRight += predicted[static_cast<std::size_t>(i)] == 0 ? 1 : 0;
    } else {
      syntheticRight += predicted[static_cast<std::size_t>(i)] == 1 ? 1 : 0;
    }
  }
  // For example, 90 of 100 real and 30 of 60 synthetic right gives 0.5 × (0.9 + 0.5) = 0.7. Each
  // side holds at least `folds` ≥ 2 groups, so neither division is by zero.
  return 0.5 * (static_cast<double>(realRight) / real.rows() + static_cast<double>(syntheticRight) / synthetic.rows());
}

}  // namespace

const std::vector<FeatureFamily>& featureFamilies() {
  // The families tile the vector without gaps: each first equals the previous first plus its
  // count, ending at 184 + 70 = 254.
  static const std::vector<FeatureFamily> kFamilies = {
      {"grey", 0, 64},   {"dark", 64, 14},  {"bright", 78, 14},  {"spots", 92, 20},
      {"lbp1", 112, 36}, {"lbp2", 148, 36}, {"filter", 184, 70},
  };
  return kFamilies;
}

bool measureRealism(const RealismSet& real, const RealismSet& synthetic, int32_t folds, RealismResult& out,
                    std::string& error) {
  const auto distinct = [](const std::vector<std::string>& groups) {
    std::vector<std::string> g = groups;
    std::sort(g.begin(), g.end());
    return static_cast<int32_t>(std::unique(g.begin(), g.end()) - g.begin());
  };
  // Groups are counted on a sorted copy with duplicates dropped; each side needs at least as many
  // distinct groups as there are folds.
  if (folds < 2 || distinct(real.groups) < folds || distinct(synthetic.groups) < folds) {
    error = "needs at least " + std::to_string(folds) + " fingers (groups) of real and of synthetic images per class";
    return false;
  }
  // The folds never split a finger; the two sides' groups are kept apart by a
  // prefix, and each fold gets its share of both sides.
  std::vector<int32_t> side;
  std::vector<int32_t> groupId;
  std::map<std::string, int32_t> ids;
  const auto add = [&](const std::vector<std::string>& groups, int32_t label, const char* prefix) {
    for (const std::string& g : groups) {
      side.push_back(label);
      // emplace keeps the first id of a name, so all rows of one finger share an id; each new name
      // gets the next id, 0, 1, 2, and so on.
      groupId.push_back(ids.emplace(prefix + g, static_cast<int32_t>(ids.size())).first->second);
    }
  };
  add(real.groups, 0, "r:");
  add(synthetic.groups, 1, "s:");
  std::vector<int32_t> foldOf;
  // A failure here leaves its reason as the pending error, which becomes the message.
  if (!scoring::assignGroupedFolds(side, groupId, folds, 0, foldOf)) {
    error = base::takeErrorMessage();
    return false;
  }
  out.all = crossValidate(real, synthetic, foldOf, folds, 0, model::kFeatureCount);
  out.perFamily.clear();
  for (const FeatureFamily& f : featureFamilies()) {
    out.perFamily.push_back(crossValidate(real, synthetic, foldOf, folds, f.first, f.count));
  }
  return true;
}

}  // namespace ridgekit::tools
