#include "scoring/svm_trainer.h"

#include <new>
#include <string>

#include "base/error_registry.h"

namespace ridgekit::scoring {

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
    const auto m = static_cast<std::size_t>(table.samples);
    // Scale with the whole table's ranges, as the final scorer will.
    std::vector<int32_t> lo(table.values.begin(), table.values.begin() + static_cast<std::ptrdiff_t>(n));
    std::vector<int32_t> hi = lo;
    for (std::size_t i = 1; i < m; ++i) {
      for (std::size_t j = 0; j < n; ++j) {
        const int32_t v = table.values[i * n + j];
        if (v < lo[j]) lo[j] = v;
        if (v > hi[j]) hi[j] = v;
      }
    }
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
    std::size_t seen[2] = {0, 0};
    for (std::size_t i = 0; i < m; ++i) fold[i] = seen[table.labels[i]]++ % folds;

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
          for (std::size_t i = 0; i < m; ++i) {
            if (fold[i] == f) continue;
            x.push_back(nodes.data() + i * (n + 1));
            y.push_back(table.labels[i]);
          }
          svm_problem problem{static_cast<int>(x.size()), y.data(), x.data()};
          if (const char* why = svm_check_parameter(&problem, &p); why != nullptr) {
            base::raiseError(base::kBadArgument, std::string("SVM parameters (") + why + ")");
            return false;
          }
          model::SvmModelPtr model(svm_train(&problem, &p));
          if (!model) {
            base::raiseError(base::kOutOfMemory);
            return false;
          }
          for (std::size_t i = 0; i < m; ++i) {
            if (fold[i] != f) continue;
            const bool live = orientedDecision(*model, nodes.data() + i * (n + 1)) >= 0.0;
            right[table.labels[i]] += live == (table.labels[i] == 1);
          }
        }
        SvmGridPoint point;
        point.cost = cost;
        point.gamma = p.gamma;
        point.balancedAccuracy = 0.5 * (static_cast<double>(right[0]) / static_cast<double>(perClass[0]) +
                                        static_cast<double>(right[1]) / static_cast<double>(perClass[1]));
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
  return trainSvmScorer(table, p);
}

}  // namespace ridgekit::scoring
