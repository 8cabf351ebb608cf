// Gradient-boosted decision stumps on the MLP's integer inputs. A stump
// splits one input at a cut and adds one value below it and another above;
// boosted on the logistic loss, a sum of them is an additive model of the
// inputs whose steps follow the data wherever it changes class, which the
// smooth hidden units learn only slowly. Joined to the MLP as hidden units
// (mlp_trainer.cpp), they need no arithmetic of their own: a unit steep
// enough to saturate half an input step from its cut is an exact step in
// the integer scorer.
#pragma once

#include <cstdint>
#include <vector>

namespace ridgekit::scoring {

struct Stump {
  int32_t input = 0;  // which input it splits
  int64_t cut = 0;    // integer inputs x <= cut go below, x > cut above
  double below = 0.0;
  double above = 0.0;
};

struct StumpOptions {
  int32_t rounds = 0;    // stumps to add (0: none)
  double rate = 0.1;     // shrinkage of every stump's values
  double l2 = 1.0;       // added to each side's hessian sum
  int32_t minLeaf = 20;  // fewest samples on either side of a cut
  // Cuts are kept within this distance of 0 (ten times the scaled input
  // range) so that a step unit's integer bias stays well inside 32 bits.
  int64_t cutLimit = 20000;
};

// A step unit's slope per unit of the scaled input u = x / 2000: with the
// cut half a step from every integer x, the unit's sum t = slope x (u -
// (cut + 0.5) / 2000) is at least 10 away from 0, where the squash
// 1.15 t / (|t| + 1) is long past its clamp at 1. Its integer weights
// (2000 x slope, and a bias of -(slope x cut + slope / 2)) fit 32 bits for
// every cut within the limit below.
inline constexpr int64_t kStumpSlope = 40000;

struct StumpModel {
  double bias = 0.0;  // the log-odds every sample starts from
  std::vector<Stump> stumps;
};

// Boosts `options.rounds` stumps (fewer when no cut lowers the loss) on
// `samples` rows of `inputs` integer inputs each (row-major), with labels 0
// and 1 and non-negative weights (a weight of 0 keeps a sample out).
// Inputs flagged in `ignored` (empty: none) are never split. The same
// data gives the same stumps on every machine: every sum is formed in one
// fixed order, and ties keep the first input and the lowest cut.
StumpModel boostStumps(const std::vector<int64_t>& x, std::size_t samples, std::size_t inputs,
                       const std::vector<int32_t>& labels, const std::vector<double>& weights,
                       const std::vector<uint8_t>& ignored, const StumpOptions& options);

// The summed log-odds of one row of integer inputs.
double stumpLogOdds(const StumpModel& model, const int64_t* row);

}  // namespace ridgekit::scoring
