/*
 * Picks the hidden size and decay by trying every pair of them on each fold in turn, holding that
 * fold's evaluated samples out of training. For each pair it adds up the held-out loss, the best
 * epochs and the correct counts per class. The pair with the lowest mean loss is then retrained on
 * all samples for its median best epoch. Every failure raises an error and returns nullptr.
 */
#include "scoring/mlp_selection.h"

#include <algorithm>
#include <new>

#include "base/error_registry.h"

namespace ridgekit::scoring {

std::unique_ptr<model::MlpModel> trainMlpWithSelection(const model::FeatureTable& table,
                                                       const MlpSelectionOptions& options, MlpSelectionResult* result,
                                                       const SelectionProgress& progress) {
  const auto m = static_cast<std::size_t>(table.samples);
  if (options.hiddenCandidates.empty() || options.decayCandidates.empty() || options.folds < 2 ||
      options.foldOf.size() != m || (!options.evaluated.empty() && options.evaluated.size() != m)) {
    base::raiseError(base::kBadArgument, "MLP selection (needs candidates, at least 2 folds and one fold per sample)");
    return nullptr;
  }
  for (int32_t f : options.foldOf) {
    if (f < 0 || f >= options.folds) {
      base::raiseError(base::kBadArgument, "MLP selection (a fold outside 0 and the fold count)");
      return nullptr;
    }
  }
  MlpSelectionResult local;
  // Callers may pass no result; the local one lets the code below write through one reference
  // either way.
  MlpSelectionResult& out = result != nullptr ? *result : local;
  out = MlpSelectionResult();
  try {
    const auto counts = [&](std::size_t i) { return options.evaluated.empty() || options.evaluated[i] != 0; };
    // Folds skipped below still count here, so `done` can finish below `total`.
    const auto total =
        static_cast<int32_t>(options.hiddenCandidates.size() * options.decayCandidates.size()) * options.folds;
    int32_t done = 0;
    for (int32_t hidden : options.hiddenCandidates) {
      for (double decay : options.decayCandidates) {
        MlpCandidate candidate;
        candidate.hidden = hidden;
        candidate.decay = decay;
        std::vector<int32_t> bestEpochs;
        std::size_t right[2] = {0, 0}, seen[2] = {0, 0};
        for (int32_t f = 0; f < options.folds; ++f) {
          MlpTrainingOptions o = options.base;
          o.stumps = 0;  // candidates differ in their networks alone
          o.hidden = hidden;
          o.weightDecay = decay;
          o.patience = options.patience;
          // The fold's own images validate; their augmented copies take no part.
          o.validation.assign(m, kTrain);
          bool any = false;
          for (std::size_t i = 0; i < m; ++i) {
            if (options.foldOf[i] != f) continue;
            // A fold's samples that are not evaluated are left out altogether in that fold and
            // train in the others.
            o.validation[i] = counts(i) ? kValidate : kLeaveOut;
            any = any || counts(i);
          }
          // A fold with nothing to validate adds no loss, epoch or count.
          if (!any) continue;
          MlpTrainingReport report;
          auto model = trainMlpModel(table, o, &report);
          if (!model) return nullptr;
          candidate.loss += report.validationLoss;
          bestEpochs.push_back(report.bestEpoch);
          std::vector<int32_t> scores(m);
          mlpScore(table, *model, scores.data());
          // The scorer reports refusals only through the error registry.
          if (base::currentError() != 0) return nullptr;
          for (std::size_t i = 0; i < m; ++i) {
            if (o.validation[i] != kValidate) continue;
            const int32_t label = table.labels[i];
            ++seen[label];
            right[label] += (scores[i] >= kScoreThreshold) == (label == 1) ? 1u : 0u;
          }
          if (progress) progress(++done, total);
        }
        if (bestEpochs.empty()) {
          base::raiseError(base::kBadArgument, "MLP selection (no fold holds samples to validate)");
          return nullptr;
        }
        candidate.loss /= static_cast<double>(bestEpochs.size());
        std::sort(bestEpochs.begin(), bestEpochs.end());
        // Lower median: best epochs 10, 20, 30, 40 give index 1, so 20. A fold reporting 0 still
        // yields 1.
        candidate.epochs = std::max(1, bestEpochs[(bestEpochs.size() - 1) / 2]);
        double accuracy = 0.0;
        for (int c = 0; c < 2; ++c) {
          // Each class weighs half; a class never held out adds 0, which caps the figure at 0.5.
          accuracy += seen[c] == 0 ? 0.0 : 0.5 * static_cast<double>(right[c]) / static_cast<double>(seen[c]);
        }
        candidate.balancedAccuracy = accuracy;
        out.tried.push_back(candidate);
        // A strict comparison keeps the earlier candidate when losses tie.
        if (out.tried.size() == 1 || candidate.loss < out.best.loss) out.best = candidate;
      }
    }
    // The final run keeps the base stumps and trains on every sample with no early stop.
    MlpTrainingOptions final = options.base;
    final.hidden = out.best.hidden;
    final.weightDecay = out.best.decay;
    final.epochs = out.best.epochs;
    final.validation.clear();
    final.patience = 0;
    final.members = options.members;
    return trainMlpModel(table, final, &out.report);
  } catch (const std::bad_alloc&) {
    base::raiseError(base::kOutOfMemory);
    return nullptr;
  }
}

}  // namespace ridgekit::scoring
