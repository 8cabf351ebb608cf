#include "scoring/svm_trainer.h"

#include <new>
#include <string>

#include "base/error_registry.h"

namespace ridgekit::scoring {

namespace {

// Feature ranges of the whole table, as the final scorer will have them.
void tableRanges(const model::FeatureTable& table, const SvmGridOptions& options, std::vector<int32_t>& lo,
                 std::vector<int32_t>& hi) {
  inputRanges(table, options.scaling, {}, lo, hi, options.ignoredFeatures);
}

// Per-class weights of C that make both classes weigh the same.
struct ClassWeights {
  int labels[2] = {0, 1};
  double weights[2] = {1.0, 1.0};
  void apply(svm_parameter& p) {
    p.nr_weight = 2;
    p.weight_label = labels;
    p.weight = weights;
  }
};

ClassWeights balancedWeights(std::size_t count0, std::size_t count1) {
  ClassWeights w;
  const auto total = static_cast<double>(count0 + count1);
  w.weights[0] = total / (2.0 * static_cast<double>(count0));
  w.weights[1] = total / (2.0 * static_cast<double>(count1));
  return w;
}

}  // namespace

bool svmGridSearch(const model::FeatureTable& table, const svm_parameter& base, const SvmGridOptions& options,
                   SvmGridResult& result, const GridProgress& progress) {
  result = SvmGridResult();
  const bool shaped =
      table.features > 0 && table.samples > 0 &&
      table.values.size() == static_cast<std::size_t>(table.features) * static_cast<std::size_t>(table.samples) &&
      table.labels.size() == static_cast<std::size_t>(table.samples);
  if (!shaped || options.folds < 2 || options.costs.empty() || options.gammaFactors.empty()) {
    base::raiseError(base::kBadArgument, "SVM grid search (needs a labelled table, at least 2 folds and candidates)");
    return false;
  }
  const auto m = static_cast<std::size_t>(table.samples);
  if ((!options.foldOf.empty() && options.foldOf.size() != m) ||
      (!options.evaluated.empty() && options.evaluated.size() != m)) {
    base::raiseError(base::kBadArgument, "SVM grid search (folds and evaluation flags need one entry per sample)");
    return false;
  }
  if (!options.ignoredFeatures.empty() && options.ignoredFeatures.size() != static_cast<std::size_t>(table.features)) {
    base::raiseError(base::kBadArgument, "SVM grid search (ignored-feature flags need one entry per feature)");
    return false;
  }
  std::size_t perClass[2] = {0, 0};
  for (int32_t label : table.labels) {
    if (label != 0 && label != 1) {
      base::raiseError(base::kBadArgument, "training table (labels must be 0 or 1)");
      return false;
    }
    ++perClass[label];
  }
  const auto folds = static_cast<std::size_t>(options.folds);
  if (perClass[0] < folds || perClass[1] < folds) {
    base::raiseError(base::kBadArgument, "training table (each label needs at least as many samples as folds)");
    return false;
  }
  try {
    const auto n = static_cast<std::size_t>(table.features);
    std::vector<int32_t> lo, hi;
    tableRanges(table, options, lo, hi);
    std::vector<svm_node> nodes(m * (n + 1));
    for (std::size_t i = 0; i < m; ++i) {
      for (std::size_t j = 0; j < n; ++j) {
        const double range = static_cast<double>(hi[j]) - lo[j];
        nodes[i * (n + 1) + j] = {static_cast<int>(j),
                                  range == 0.0 ? 0.0 : (table.values[i * n + j] - static_cast<double>(lo[j])) / range};
      }
      nodes[i * (n + 1) + n] = {-1, 0.0};
    }
    std::vector<std::size_t> fold(m);
    if (options.foldOf.empty()) {
      std::size_t seen[2] = {0, 0};
      for (std::size_t i = 0; i < m; ++i) fold[i] = seen[table.labels[i]]++ % folds;
    } else {
      for (std::size_t i = 0; i < m; ++i) {
        if (options.foldOf[i] < 0 || options.foldOf[i] >= options.folds) {
          base::raiseError(base::kBadArgument, "SVM grid search (a fold outside 0 and the fold count)");
          return false;
        }
        fold[i] = static_cast<std::size_t>(options.foldOf[i]);
      }
    }
    const auto counts = [&](std::size_t i) { return options.evaluated.empty() || options.evaluated[i] != 0; };
    std::size_t evaluatedPerClass[2] = {0, 0};
    for (std::size_t i = 0; i < m; ++i) evaluatedPerClass[table.labels[i]] += counts(i) ? 1u : 0u;
    if (evaluatedPerClass[0] == 0 || evaluatedPerClass[1] == 0) {
      base::raiseError(base::kBadArgument, "SVM grid search (no evaluated samples of a class)");
      return false;
    }

    installSvmPrintFilter();
    const auto total = static_cast<int32_t>(options.costs.size() * options.gammaFactors.size());
    int32_t done = 0;
    for (double cost : options.costs) {
      for (double factor : options.gammaFactors) {
        svm_parameter p = base;
        p.C = cost;
        p.gamma = factor / static_cast<double>(n);
        std::size_t right[2] = {0, 0};
        for (std::size_t f = 0; f < folds; ++f) {
          std::vector<svm_node*> x;
          std::vector<double> y;
          std::size_t trainCount[2] = {0, 0};
          for (std::size_t i = 0; i < m; ++i) {
            if (fold[i] == f) continue;
            x.push_back(nodes.data() + i * (n + 1));
            y.push_back(table.labels[i]);
            ++trainCount[table.labels[i]];
          }
          if (trainCount[0] == 0 || trainCount[1] == 0) {
            base::raiseError(base::kBadArgument, "SVM grid search (a fold's training part lacks a class)");
            return false;
          }
          ClassWeights weights = balancedWeights(trainCount[0], trainCount[1]);
          svm_parameter fp = p;
          if (options.balanceClasses) weights.apply(fp);
          svm_problem problem{static_cast<int>(x.size()), y.data(), x.data()};
          if (const char* why = svm_check_parameter(&problem, &fp); why != nullptr) {
            base::raiseError(base::kBadArgument, std::string("SVM parameters (") + why + ")");
            return false;
          }
          model::SvmModelPtr model(svm_train(&problem, &fp));
          if (!model) {
            base::raiseError(base::kOutOfMemory);
            return false;
          }
          // The threshold the scorer would use: the decision 0, or with
          // balanced classes the mean of the classes' mean training decisions.
          double threshold = 0.0;
          if (options.balanceClasses) {
            double sum[2] = {0.0, 0.0};
            for (std::size_t k = 0; k < x.size(); ++k) sum[static_cast<int>(y[k])] += orientedDecision(*model, x[k]);
            threshold =
                0.5 * (sum[0] / static_cast<double>(trainCount[0]) + sum[1] / static_cast<double>(trainCount[1]));
          }
          for (std::size_t i = 0; i < m; ++i) {
            if (fold[i] != f || !counts(i)) continue;
            const bool live = orientedDecision(*model, nodes.data() + i * (n + 1)) >= threshold;
            right[table.labels[i]] += live == (table.labels[i] == 1);
          }
        }
        SvmGridPoint point;
        point.cost = cost;
        point.gamma = p.gamma;
        point.balancedAccuracy = 0.5 * (static_cast<double>(right[0]) / static_cast<double>(evaluatedPerClass[0]) +
                                        static_cast<double>(right[1]) / static_cast<double>(evaluatedPerClass[1]));
        result.tried.push_back(point);
        if (result.tried.size() == 1 || point.balancedAccuracy > result.best.balancedAccuracy) result.best = point;
        if (progress) progress(++done, total);
      }
    }
    return true;
  } catch (const std::bad_alloc&) {
    base::raiseError(base::kOutOfMemory);
    return false;
  }
}

std::unique_ptr<model::SvmScorer> trainSvmScorerWithGridSearch(model::FeatureTable& table,
                                                               const SvmGridOptions& options, SvmGridResult* result,
                                                               const GridProgress& progress) {
  SvmGridResult local;
  SvmGridResult& grid = result != nullptr ? *result : local;
  svm_parameter p = defaultSvmParameters();
  if (!svmGridSearch(table, p, options, grid, progress)) return nullptr;
  p.C = grid.best.cost;
  p.gamma = grid.best.gamma;
  if (options.scaling == InputScaling::kRange && !options.balanceClasses && options.ignoredFeatures.empty())
    return trainSvmScorer(table, p);
  std::size_t count[2] = {0, 0};
  for (int32_t label : table.labels) ++count[label];
  ClassWeights weights = balancedWeights(count[0], count[1]);
  if (options.balanceClasses) weights.apply(p);
  std::vector<int32_t> lo, hi;
  try {
    tableRanges(table, options, lo, hi);
  } catch (const std::bad_alloc&) {
    base::raiseError(base::kOutOfMemory);
    return nullptr;
  }
  return trainSvmScorer(table, p, lo, hi, options.balanceClasses);
}

}  // namespace ridgekit::scoring
