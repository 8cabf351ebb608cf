#include "scoring/mlp_trainer.h"

#include <cmath>
#include <map>
#include <new>
#include <vector>

#include "base/error_registry.h"
#include "base/exact_math.h"
#include "scoring/stump_boosting.h"

namespace ridgekit::scoring {
namespace {

// The integer network, written in units of the float one:
//   u_j = x_j / 2000                     (x_j: the integer input scaling)
//   t_h = b_h + sum_j W_jh u_j           (s = 2000 t)
//   g_h = 1.15 t_h / (|t_h| + 1)         (y = 1000 g, as 23000 / 20 = 1150)
//   alpha_h = g_h limited to -1..1       (activation a = 1000 (1 + alpha))
//   z = beta_0 + sum_h beta_h (1 + alpha_h) / 2
//   r = 1000 + kOutputScale z            (score = r / 2 = 500 + 100 z)
// so the quantised weights are 2000 b, 2000 W, 1000 + kOutputScale beta_0
// and kOutputScale beta_h. Training minimises the cross-entropy of
// sigmoid(z), whose threshold z = 0 is the score 500.
constexpr double kInputUnit = 2000.0;
constexpr double kSquash = 1.15;
// z = +-5 spans the score range 0..1000.
constexpr double kOutputScale = 200.0;

uint64_t splitmix(uint64_t& state) {
  uint64_t z = (state += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// Uniform in [-1, 1), from the top 53 bits.
double uniformSigned(uint64_t& state) {
  return static_cast<double>(splitmix(state) >> 11) * (2.0 / 9007199254740992.0) - 1.0;
}

int32_t quantise(double v) {
  const double r = std::round(v);
  if (r > 2147483647.0) return 2147483647;
  if (r < -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(r);
}

struct FloatNet {
  std::size_t inputs = 0, hidden = 0;
  std::vector<double> w;     // inputs x hidden, entry j * hidden + h
  std::vector<double> b;     // hidden
  std::vector<double> beta;  // hidden + 1, entry 0 is the output bias

  std::size_t size() const { return w.size() + b.size() + beta.size(); }

  // z of one scaled sample; alpha and the squash slope are kept for the gradient.
  double forward(const double* u, std::vector<double>& alpha, std::vector<double>& slope) const {
    double z = beta[0];
    for (std::size_t h = 0; h < hidden; ++h) {
      double t = b[h];
      for (std::size_t j = 0; j < inputs; ++j) t += w[j * hidden + h] * u[j];
      const double denom = std::fabs(t) + 1.0;
      const double g = kSquash * t / denom;
      alpha[h] = g > 1.0 ? 1.0 : (g < -1.0 ? -1.0 : g);
      slope[h] = (g > 1.0 || g < -1.0) ? 0.0 : kSquash / (denom * denom);
      z += beta[h + 1] * (1.0 + alpha[h]) * 0.5;
    }
    return z;
  }
};

// Appends the stumps to a float network as step units, the network's output
// and the stumps' sum weighing half each. Stumps on one input at one cut
// become one unit: (1 + alpha) / 2 is 0 below the cut and 1 above it.
void joinStepUnits(const StumpModel& stumps, FloatNet& net) {
  std::map<std::pair<int32_t, int64_t>, double> steps;
  double level = stumps.bias;
  for (const Stump& stump : stumps.stumps) {
    level += stump.below;
    steps[{stump.input, stump.cut}] += stump.above - stump.below;
  }
  for (double& v : net.beta) v *= 0.5;
  net.beta[0] += 0.5 * level;
  const std::size_t n = net.inputs;
  const std::size_t first = net.hidden;
  const std::size_t units = first + steps.size();
  std::vector<double> w(n * units, 0.0);
  for (std::size_t j = 0; j < n; ++j)
    for (std::size_t h = 0; h < first; ++h) w[j * units + h] = net.w[j * first + h];
  net.w = std::move(w);
  net.hidden = units;
  std::size_t to = first;
  const auto stepSlope = static_cast<double>(kStumpSlope);
  for (const auto& [where, step] : steps) {
    net.w[static_cast<std::size_t>(where.first) * units + to] = stepSlope;
    net.b.push_back(-(stepSlope * static_cast<double>(where.second) + stepSlope / 2.0) / kInputUnit);
    net.beta.push_back(0.5 * step);
    ++to;
  }
}

// The cross-entropy of a sample given q, the probability the network gave its
// class; q is kept above 1e-300 so that a sure mistake costs a finite amount.
// exp, log and the logistic function are our own (base/exact_math.h): the C
// library's differ in the last bit between processors, and training
// magnifies that into another model on every machine.
double crossEntropy(double q) { return -base::exactLog(q > 1e-300 ? q : 1e-300); }

int32_t floatScore(double z) {
  const double s = 500.0 + 0.5 * kOutputScale * z;
  if (!(s > 0.0)) return 0;
  if (s >= 1000.0) return 1000;
  return static_cast<int32_t>(std::lround(s));
}

}  // namespace

std::unique_ptr<model::MlpModel> trainMlpModel(const model::FeatureTable& table, const MlpTrainingOptions& options,
                                               MlpTrainingReport* report, const TrainingProgress& progress) {
  const bool shaped =
      table.features > 0 && table.samples > 0 &&
      table.values.size() == static_cast<std::size_t>(table.features) * static_cast<std::size_t>(table.samples) &&
      table.labels.size() == static_cast<std::size_t>(table.samples);
  if (!shaped) {
    base::raiseError(base::kBadArgument, "training table (needs features, samples and one label per sample)");
    return nullptr;
  }
  const auto m = static_cast<std::size_t>(table.samples);
  if ((!options.validation.empty() && options.validation.size() != m) ||
      (!options.sampleWeights.empty() && options.sampleWeights.size() != m)) {
    base::raiseError(base::kBadArgument,
                     "MLP training options (validation flags and weights need one entry per sample)");
    return nullptr;
  }
  if (!options.ignoredFeatures.empty() && options.ignoredFeatures.size() != static_cast<std::size_t>(table.features)) {
    base::raiseError(base::kBadArgument, "MLP training options (ignored-feature flags need one entry per feature)");
    return nullptr;
  }
  const auto trains = [&](std::size_t i) { return options.validation.empty() || options.validation[i] == kTrain; };
  const auto validates = [&](std::size_t i) {
    return !options.validation.empty() && options.validation[i] == kValidate;
  };
  const auto weightOf = [&](std::size_t i) { return options.sampleWeights.empty() ? 1.0 : options.sampleWeights[i]; };
  // Sums of the training samples' weights per class (with unit weights, their counts).
  double classTotal[2] = {0.0, 0.0};
  for (std::size_t i = 0; i < m; ++i) {
    const int32_t label = table.labels[i];
    if (label != 0 && label != 1) {
      base::raiseError(base::kBadArgument, "training table (labels must be 0 or 1)");
      return nullptr;
    }
    if (!(weightOf(i) >= 0.0)) {
      base::raiseError(base::kBadArgument, "MLP training options (sample weights must not be negative)");
      return nullptr;
    }
    if (trains(i)) classTotal[label] += weightOf(i);
  }
  if (!(classTotal[0] > 0.0) || !(classTotal[1] > 0.0)) {
    base::raiseError(base::kBadArgument, "training table (needs samples of both labels, 0 and 1)");
    return nullptr;
  }
  if (options.hidden < 1 || options.hidden > model::kMlpMaxDimension || options.epochs < 0 || options.batchSize < 1 ||
      !(options.learningRate > 0.0) || !(options.weightDecay >= 0.0) || options.patience < 0) {
    base::raiseError(base::kBadArgument, "MLP training options (hidden 1..65536, batch above 0, positive step)");
    return nullptr;
  }
  if (options.members < 1 || options.hidden > model::kMlpMaxDimension / options.members || options.stumps < 0 ||
      options.stumps > model::kMlpMaxDimension - options.hidden * options.members) {
    base::raiseError(base::kBadArgument,
                     "MLP training options (members 1 and more, members x hidden + stumps up to 65536)");
    return nullptr;
  }
  auto model = model::newMlpModel(table.features, options.hidden * options.members, 1);
  if (!model) return nullptr;
  try {
    const auto n = static_cast<std::size_t>(table.features);
    const auto hidden = static_cast<std::size_t>(options.hidden);

    // The input ranges (from the training samples), and the inputs exactly
    // as the integer model scales them.
    std::vector<uint8_t> trainingFlags;
    if (!options.validation.empty()) {
      trainingFlags.resize(m);
      for (std::size_t i = 0; i < m; ++i) trainingFlags[i] = trains(i) ? 1 : 0;
    }
    inputRanges(table, options.scaling, trainingFlags, model->inputMin, model->inputMax, options.ignoredFeatures);
    const auto ignored = [&](std::size_t j) {
      return j < options.ignoredFeatures.size() && options.ignoredFeatures[j] != 0;
    };
    std::vector<double> u(m * n);
    std::vector<int64_t> integerInputs(options.stumps > 0 ? m * n : 0);
    for (std::size_t i = 0; i < m; ++i) {
      for (std::size_t j = 0; j < n; ++j) {
        const int64_t range = static_cast<int64_t>(model->inputMax[j]) - model->inputMin[j];
        const int64_t x =
            range == 0 ? 0 : ((static_cast<int64_t>(table.values[i * n + j]) - model->inputMin[j]) * 2000) / range;
        u[i * n + j] = static_cast<double>(x) / kInputUnit;
        if (!integerInputs.empty()) integerInputs[i * n + j] = x;
      }
    }
    // Each class weighs half of the loss, so an unbalanced table does not
    // shift the threshold away from 500.
    const double weightSum = classTotal[0] + classTotal[1];
    const double classWeight[2] = {weightSum / (2.0 * classTotal[0]), weightSum / (2.0 * classTotal[1])};

    // Members (one unless asked for more) are trained one after the other from
    // seeds seed, seed + 1, ...; side by side with their output weights
    // divided by their number they form one network whose output is the mean
    // of theirs, which averages away much of one training's chance.
    const auto members = static_cast<std::size_t>(options.members);
    const int32_t membersCount = options.members;
    FloatNet ensemble;
    ensemble.inputs = n;
    ensemble.hidden = hidden * members;
    ensemble.w.assign(n * ensemble.hidden, 0.0);
    ensemble.b.assign(ensemble.hidden, 0.0);
    ensemble.beta.assign(ensemble.hidden + 1, 0.0);
    std::vector<double> alpha(ensemble.hidden), slope(ensemble.hidden);
    std::vector<std::size_t> order;
    std::vector<std::size_t> held;
    for (std::size_t i = 0; i < m; ++i) {
      if (trains(i)) order.push_back(i);
      if (validates(i)) held.push_back(i);
    }
    const std::size_t mt = order.size();
    // The held-out loss of a network's current weights, each class weighing half.
    const auto heldOutLoss = [&](const FloatNet& of) {
      double sum[2] = {0.0, 0.0}, weight[2] = {0.0, 0.0};
      for (std::size_t i : held) {
        const int32_t y = table.labels[i];
        const double p = base::exactSigmoid(of.forward(u.data() + i * n, alpha, slope));
        const double q = y == 1 ? p : 1.0 - p;
        sum[y] += weightOf(i) * crossEntropy(q);
        weight[y] += weightOf(i);
      }
      double loss = 0.0;
      for (int c = 0; c < 2; ++c) loss += weight[c] > 0.0 ? 0.5 * sum[c] / weight[c] : 0.0;
      return loss;
    };
    int32_t longest = 0;
    for (std::size_t member = 0; member < members; ++member) {
      // The sample order carries on from member to member: each sees its own sequence.
      FloatNet net;
      net.inputs = n;
      net.hidden = hidden;
      net.w.resize(n * hidden);
      net.b.resize(hidden);
      net.beta.resize(hidden + 1);
      uint64_t rng = options.seed + member;
      const double spread = std::sqrt(6.0 / static_cast<double>(n + hidden));
      for (double& v : net.w) v = spread * uniformSigned(rng);
      // An ignored input is always 0, so its weights get no gradient and,
      // started at 0, stay there (drawn first, so the others are unchanged).
      for (std::size_t j = 0; j < n; ++j) {
        if (!ignored(j)) continue;
        for (std::size_t h = 0; h < hidden; ++h) net.w[j * hidden + h] = 0.0;
      }
      for (std::size_t h = 0; h < hidden; ++h) {
        double centre = 0.0;  // start each unit centred on the middle of the input box
        for (std::size_t j = 0; j < n; ++j) centre += net.w[j * hidden + h] * 0.5;
        net.b[h] = -centre;
      }
      for (std::size_t h = 1; h <= hidden; ++h) net.beta[h] = 0.5 * uniformSigned(rng);

      // Adam over all parameters, laid out w, b, beta.
      const std::size_t count = net.size();
      std::vector<double> grad(count), mom(count, 0.0), vel(count, 0.0);
      FloatNet best = net;
      double bestLoss = 0.0;
      int32_t bestEpoch = 0;
      if (!held.empty()) bestLoss = heldOutLoss(net);
      const double beta1 = 0.9, beta2 = 0.999, epsilon = 1e-8;
      double power1 = 1.0, power2 = 1.0;
      const auto batch = static_cast<std::size_t>(options.batchSize);
      for (int32_t epoch = 0; epoch < options.epochs; ++epoch) {
        for (std::size_t i = mt - 1; i > 0; --i)
          std::swap(order[i], order[static_cast<std::size_t>(splitmix(rng) % (i + 1))]);
        double lossSum = 0.0;
        for (std::size_t start = 0; start < mt; start += batch) {
          const std::size_t end = start + batch < mt ? start + batch : mt;
          std::fill(grad.begin(), grad.end(), 0.0);
          for (std::size_t k = start; k < end; ++k) {
            const std::size_t i = order[k];
            const double* ui = u.data() + i * n;
            const double z = net.forward(ui, alpha, slope);
            const int32_t y = table.labels[i];
            const double weight = options.sampleWeights.empty() ? classWeight[y] : classWeight[y] * weightOf(i);
            const double p = base::exactSigmoid(z);
            lossSum += weight * crossEntropy(y == 1 ? p : 1.0 - p);
            const double dz = weight * (p - y);
            double* gw = grad.data();
            double* gb = gw + n * hidden;
            double* gbeta = gb + hidden;
            gbeta[0] += dz;
            for (std::size_t h = 0; h < hidden; ++h) {
              gbeta[h + 1] += dz * (1.0 + alpha[h]) * 0.5;
              const double dt = dz * net.beta[h + 1] * 0.5 * slope[h];
              if (dt == 0.0) continue;
              gb[h] += dt;
              for (std::size_t j = 0; j < n; ++j) gw[j * hidden + h] += dt * ui[j];
            }
          }
          const double scale = 1.0 / static_cast<double>(end - start);
          power1 *= beta1;
          power2 *= beta2;
          double* params[3] = {net.w.data(), net.b.data(), net.beta.data()};
          const std::size_t sizes[3] = {net.w.size(), net.b.size(), net.beta.size()};
          std::size_t at = 0;
          for (std::size_t part = 0; part < 3; ++part) {
            for (std::size_t q = 0; q < sizes[part]; ++q, ++at) {
              double g = grad[at] * scale;
              if (part == 0) g += options.weightDecay * params[part][q];
              mom[at] = beta1 * mom[at] + (1.0 - beta1) * g;
              vel[at] = beta2 * vel[at] + (1.0 - beta2) * g * g;
              const double mHat = mom[at] / (1.0 - power1);
              const double vHat = vel[at] / (1.0 - power2);
              params[part][q] -= options.learningRate * mHat / (std::sqrt(vHat) + epsilon);
            }
          }
        }
        if (report != nullptr) report->finalLoss = lossSum / static_cast<double>(mt);
        if (progress)
          progress(static_cast<int32_t>(member) * options.epochs + epoch + 1, options.epochs * membersCount);
        if (held.empty()) continue;
        const double loss = heldOutLoss(net);
        if (epoch == 0 || loss < bestLoss) {
          bestLoss = loss;
          bestEpoch = epoch + 1;
          best = net;
        } else if (options.patience > 0 && epoch + 1 - bestEpoch >= options.patience) {
          break;
        }
      }
      if (held.empty()) {
        bestEpoch = options.epochs;
      } else {
        net = best;
      }
      if (bestEpoch > longest) longest = bestEpoch;
      const double share = 1.0 / static_cast<double>(members);
      for (std::size_t h = 0; h < hidden; ++h) {
        const std::size_t to = member * hidden + h;
        ensemble.b[to] = net.b[h];
        for (std::size_t j = 0; j < n; ++j) ensemble.w[j * ensemble.hidden + to] = net.w[j * hidden + h];
        ensemble.beta[to + 1] = members == 1 ? net.beta[h + 1] : net.beta[h + 1] * share;
      }
      ensemble.beta[0] += members == 1 ? net.beta[0] : net.beta[0] * share;
    }
    if (options.stumps > 0) {
      // The stumps learn from the same samples, weighed as the networks' loss
      // weighs them, on the very integer inputs the scorer computes.
      std::vector<double> stumpWeights(m, 0.0);
      for (std::size_t i = 0; i < m; ++i) {
        if (trains(i)) stumpWeights[i] = classWeight[table.labels[i]] * weightOf(i);
      }
      StumpOptions stumpOptions;
      stumpOptions.rounds = options.stumps;
      const StumpModel stumps =
          boostStumps(integerInputs, m, n, table.labels, stumpWeights, options.ignoredFeatures, stumpOptions);
      joinStepUnits(stumps, ensemble);
      const std::size_t units = ensemble.hidden;
      alpha.resize(units);
      slope.resize(units);
      auto joined = model::newMlpModel(table.features, static_cast<int32_t>(units), 1);
      if (!joined) return nullptr;
      joined->inputMin = model->inputMin;
      joined->inputMax = model->inputMax;
      model = std::move(joined);
    }
    const double validationLoss = held.empty() ? 0.0 : heldOutLoss(ensemble);
    if (report != nullptr) {
      report->bestEpoch = longest;
      report->validationLoss = validationLoss;
    }

    // Quantise.
    const FloatNet& net = ensemble;
    const std::size_t units = ensemble.hidden;
    for (std::size_t h = 0; h < units; ++h) {
      model->weights1[h] = quantise(kInputUnit * net.b[h]);
      for (std::size_t j = 0; j < n; ++j)
        model->weights1[(j + 1) * units + h] = quantise(kInputUnit * net.w[j * units + h]);
      model->weights2[h + 1] = quantise(kOutputScale * net.beta[h + 1]);
    }
    model->weights2[0] = quantise(1000.0 + kOutputScale * net.beta[0]);

    // Check the integer model against the float one on the training set.
    std::vector<int32_t> scores(m);
    mlpScore(table, *model, scores.data());
    if (base::currentError() != 0) return nullptr;
    if (report != nullptr) {
      std::size_t floatRight = 0, intRight = 0, agree = 0;
      int32_t worst = 0;
      for (std::size_t i = 0; i < m; ++i) {
        const int32_t fs = floatScore(net.forward(u.data() + i * n, alpha, slope));
        const bool live = table.labels[i] == 1;
        floatRight += (fs >= kScoreThreshold) == live;
        intRight += (scores[i] >= kScoreThreshold) == live;
        agree += (fs >= kScoreThreshold) == (scores[i] >= kScoreThreshold);
        const int32_t diff = fs > scores[i] ? fs - scores[i] : scores[i] - fs;
        if (diff > worst) worst = diff;
      }
      const auto total = static_cast<double>(m);
      report->floatAccuracy = static_cast<double>(floatRight) / total;
      report->integerAccuracy = static_cast<double>(intRight) / total;
      report->agreement = static_cast<double>(agree) / total;
      report->maxScoreDifference = worst;
    }
    return model;
  } catch (const std::bad_alloc&) {
    base::raiseError(base::kOutOfMemory);
    return nullptr;
  }
}

}  // namespace ridgekit::scoring
