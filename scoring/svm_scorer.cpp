#include "scoring/svm_scorer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/error_registry.h"

namespace ridgekit::scoring {
namespace {

void printSvmWarnings(const char* text) {
  // libsvm's hint that turning shrinking off may be faster is about speed, not results.
  if (std::strstr(text, "WARNING") != nullptr && std::strstr(text, "-h 0") == nullptr) (void)std::fputs(text, stderr);
}

// Scales every entry of the table into table.scaled and points each sample's
// nodes (features + 1 of them, the last of index -1) at it.
void scaleTable(model::FeatureTable& table, const std::vector<int32_t>& lo, const std::vector<int32_t>& hi,
                std::vector<svm_node>& nodes) {
  const auto n = static_cast<std::size_t>(table.features);
  const auto m = static_cast<std::size_t>(table.samples);
  table.scaled.assign(n * m, 0.0);
  nodes.assign(m * (n + 1), svm_node{-1, 0.0});
  for (std::size_t i = 0; i < m; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      const double range = static_cast<double>(hi[j]) - lo[j];
      const double value = static_cast<double>(table.values[i * n + j]);
      const double s = range == 0.0 ? 0.0 : (value - lo[j]) / range;
      table.scaled[i * n + j] = s;
      nodes[i * (n + 1) + j] = svm_node{static_cast<int>(j), s};
    }
    nodes[i * (n + 1) + n] = svm_node{-1, 0.0};
  }
}

void releaseScaled(model::FeatureTable& table) {
  table.scaled.clear();
  table.scaled.shrink_to_fit();
}

bool tableShapeValid(const model::FeatureTable& table) {
  return table.features > 0 && table.samples > 0 &&
         table.values.size() == static_cast<std::size_t>(table.features) * static_cast<std::size_t>(table.samples);
}

// Copies the support vectors, which libsvm's training leaves pointing into
// the caller's nodes, into one block of the model's own.
bool ownSupportVectors(svm_model& model, int32_t features) {
  const auto l = static_cast<std::size_t>(model.l);
  const auto width = static_cast<std::size_t>(features) + 1;
  if (l == 0) return true;
  auto* block = static_cast<svm_node*>(std::malloc(l * width * sizeof(svm_node)));
  if (block == nullptr) return false;
  for (std::size_t i = 0; i < l; ++i) {
    const svm_node* from = model.SV[i];
    svm_node* to = block + i * width;
    std::size_t k = 0;
    for (; k + 1 < width && from[k].index != -1; ++k) to[k] = from[k];
    for (; k < width; ++k) to[k] = svm_node{-1, 0.0};
    model.SV[i] = to;
  }
  model.free_sv = 1;
  return true;
}

}  // namespace

int32_t roundToInt(double x) {
  const double shifted = x >= roundThreshold ? x + roundOffset : x - roundOffset;
  return static_cast<int32_t>(shifted);
}

void installSvmPrintFilter() { svm_set_print_string_function(&printSvmWarnings); }

svm_parameter defaultSvmParameters() {
  svm_parameter p{};
  p.svm_type = C_SVC;
  p.kernel_type = RBF;
  p.degree = 3;
  p.coef0 = 0.0;
  p.nr_weight = 0;
  p.weight_label = nullptr;
  p.weight = nullptr;
  p.shrinking = 1;
  p.probability = 0;
  // 1 / 254: the usual RBF width for features scaled to 0..1, one over the
  // feature count, so the kernel sees the mean squared feature difference.
  p.gamma = 1.0 / model::kFeatureCount;
  // 100 MB kernel cache: holds the whole kernel matrix of a few thousand samples.
  p.cache_size = 100.0;
  // Stopping tolerance 0.001: decision values settle well below score resolution.
  p.eps = 0.001;
  // C = 1 before the grid search picks a better one for the data.
  p.C = 1.0;
  // nu takes the rounding offset, 0.5 (only the nu-SVM types use it).
  p.nu = roundOffset;
  // Epsilon-SVR tube width 0.1 (unused by C-SVC, kept valid for libsvm's checks).
  p.p = 0.1;
  return p;
}

bool firstLabelIsArtificial(const svm_model& model) {
  // libsvm orders the classes by first appearance in the training data and
  // gives positive values to the first one; a file may hold either order.
  return model.label != nullptr && model.nr_class == 2 && model.label[0] == 0;
}

double orientedDecision(const svm_model& model, const svm_node* nodes) {
  // libsvm writes k(k-1)/2 values for k classes; scorers have two, but the
  // buffer follows the model so a wider one cannot write past it.
  const std::size_t k = model.nr_class > 2 ? static_cast<std::size_t>(model.nr_class) : 2;
  std::vector<double> d(k * (k - 1) / 2, 0.0);
  (void)svm_predict_values(&model, nodes, d.data());
  return firstLabelIsArtificial(model) ? -d[0] : d[0];
}

std::unique_ptr<model::SvmScorer> trainSvmScorer(model::FeatureTable& table, const svm_parameter& parameters) {
  if (!tableShapeValid(table)) {
    base::raiseError(base::kBadArgument, "training table (needs features, samples and one label per sample)");
    return nullptr;
  }
  std::vector<int32_t> lo, hi;
  try {
    const auto n = static_cast<std::size_t>(table.features);
    const auto m = static_cast<std::size_t>(table.samples);
    lo.assign(table.values.begin(), table.values.begin() + static_cast<std::ptrdiff_t>(n));
    hi = lo;
    for (std::size_t i = 1; i < m; ++i) {
      for (std::size_t j = 0; j < n; ++j) {
        const int32_t v = table.values[i * n + j];
        if (v < lo[j]) lo[j] = v;
        if (v > hi[j]) hi[j] = v;
      }
    }
  } catch (const std::bad_alloc&) {
    base::raiseError(base::kOutOfMemory);
    return nullptr;
  }
  return trainSvmScorer(table, parameters, lo, hi, false);
}

std::unique_ptr<model::SvmScorer> trainSvmScorer(model::FeatureTable& table, const svm_parameter& parameters,
                                                 const std::vector<int32_t>& featureMin,
                                                 const std::vector<int32_t>& featureMax, bool balancedMean) {
  if (!tableShapeValid(table) || table.labels.size() != static_cast<std::size_t>(table.samples) ||
      featureMin.size() != static_cast<std::size_t>(table.features) ||
      featureMax.size() != static_cast<std::size_t>(table.features)) {
    base::raiseError(base::kBadArgument, "training table (needs features, samples and one label per sample)");
    return nullptr;
  }
  bool seen[2] = {false, false};
  for (int32_t label : table.labels) {
    if (label != 0 && label != 1) {
      base::raiseError(base::kBadArgument, "training table (labels must be 0 or 1)");
      return nullptr;
    }
    seen[label] = true;
  }
  if (!seen[0] || !seen[1]) {
    base::raiseError(base::kBadArgument, "training table (needs samples of both labels, 0 and 1)");
    return nullptr;
  }
  try {
    const auto n = static_cast<std::size_t>(table.features);
    const auto m = static_cast<std::size_t>(table.samples);
    auto scorer = std::make_unique<model::SvmScorer>();
    scorer->features = table.features;
    scorer->featureMin = featureMin;
    scorer->featureMax = featureMax;
    for (std::size_t j = 0; j < n; ++j) {
      if (featureMin[j] > featureMax[j]) {
        releaseScaled(table);
        base::raiseError(base::kBadArgument, "SVM feature ranges (a minimum above its maximum)");
        return nullptr;
      }
    }
    std::vector<svm_node> nodes;
    scaleTable(table, scorer->featureMin, scorer->featureMax, nodes);
    std::vector<double> labels(m);
    std::vector<svm_node*> refs(m);
    for (std::size_t i = 0; i < m; ++i) {
      labels[i] = static_cast<double>(table.labels[i]);
      refs[i] = nodes.data() + i * (n + 1);
    }
    svm_problem problem{table.samples, labels.data(), refs.data()};
    if (const char* why = svm_check_parameter(&problem, &parameters); why != nullptr) {
      releaseScaled(table);
      base::raiseError(base::kBadArgument, std::string("SVM parameters (") + why + ")");
      return nullptr;
    }
    installSvmPrintFilter();
    scorer->model.reset(svm_train(&problem, &parameters));
    if (!scorer->model || !ownSupportVectors(*scorer->model, table.features)) {
      releaseScaled(table);
      base::raiseError(base::kOutOfMemory);
      return nullptr;
    }
    // The model keeps a copy of the parameters; class weights were the
    // caller's arrays, needed only while training.
    scorer->model->param.nr_weight = 0;
    scorer->model->param.weight_label = nullptr;
    scorer->model->param.weight = nullptr;
    // Statistics of the raw decision values, as the model file stores them.
    std::vector<double> decisions(m);
    double sum = 0.0;
    for (std::size_t i = 0; i < m; ++i) {
      double d[1] = {0.0};  // two classes: one decision value
      (void)svm_predict_values(scorer->model.get(), refs[i], d);
      decisions[i] = d[0];
      sum += d[0];
    }
    scorer->decisionMin = decisions[0];
    scorer->decisionMax = decisions[0];
    for (double d : decisions) {
      if (d < scorer->decisionMin) scorer->decisionMin = d;
      if (d > scorer->decisionMax) scorer->decisionMax = d;
    }
    scorer->decisionMean = sum / static_cast<double>(m);
    if (balancedMean) {
      double classSum[2] = {0.0, 0.0};
      double classCount[2] = {0.0, 0.0};
      for (std::size_t i = 0; i < m; ++i) {
        classSum[table.labels[i]] += decisions[i];
        classCount[table.labels[i]] += 1.0;
      }
      scorer->decisionMean = 0.5 * (classSum[0] / classCount[0] + classSum[1] / classCount[1]);
    }
    double squares = 0.0;
    for (double d : decisions) squares += (d - scorer->decisionMean) * (d - scorer->decisionMean);
    scorer->decisionSpread = std::sqrt(squares / static_cast<double>(m));
    // Rounding can put the mean a hair outside the extremes when all values
    // are (nearly) equal; the file check requires min <= mean <= max.
    if (scorer->decisionMean < scorer->decisionMin) scorer->decisionMean = scorer->decisionMin;
    if (scorer->decisionMean > scorer->decisionMax) scorer->decisionMean = scorer->decisionMax;
    releaseScaled(table);
    return scorer;
  } catch (const std::bad_alloc&) {
    releaseScaled(table);
    base::raiseError(base::kOutOfMemory);
    return nullptr;
  }
}

void svmScore(model::FeatureTable& table, const model::SvmScorer& scorer, int32_t* scores) {
  if (!scorer.model || scorer.featureMin.size() != static_cast<std::size_t>(scorer.features) ||
      scorer.featureMax.size() != static_cast<std::size_t>(scorer.features)) {
    base::raiseError(base::kBadArgument, "SVM scorer (no model, or ranges that do not match its feature count)");
    return;
  }
  if (scorer.features != table.features) {
    base::raiseError(base::kModelMismatch, scorer.features, table.features);
    return;
  }
  if (!tableShapeValid(table)) {
    if (table.samples == 0) return;
    base::raiseError(base::kBadArgument, "feature table (its values do not match its size)");
    return;
  }
  try {
    std::vector<svm_node> nodes;
    scaleTable(table, scorer.featureMin, scorer.featureMax, nodes);
    const auto width = static_cast<std::size_t>(table.features) + 1;
    // A spread of 0 (all training decision values equal) carries no scale:
    // every sample then scores at the midpoint rather than dividing by 0.
    const bool scaled = std::isfinite(scorer.decisionSpread) && scorer.decisionSpread > 0.0;
    for (int32_t i = 0; i < table.samples; ++i) {
      // The stored statistics are of raw decision values; the orientation
      // is applied after centring so that higher always means label 1.
      const double d = orientedDecision(*scorer.model, nodes.data() + static_cast<std::size_t>(i) * width);
      const double centred = d - (firstLabelIsArtificial(*scorer.model) ? -scorer.decisionMean : scorer.decisionMean);
      double c = scaled ? (centred / scorer.decisionSpread) * scoreScale + scoreOffset : scoreOffset;
      if (c > scoreCeiling) {
        c = scoreCeiling;
      } else if (!(c >= 0.0)) {  // also catches NaN
        c = 0.0;
      }
      scores[i] = roundToInt(c);
    }
    releaseScaled(table);
  } catch (const std::bad_alloc&) {
    releaseScaled(table);
    base::raiseError(base::kOutOfMemory);
  }
}

}  // namespace ridgekit::scoring
