/*
 * Tests the integer MLP scorer with a one-input, one-hidden-unit network, so each stage can be
 * traced by hand. The stages are the squashed hidden activation, the scaling of inputs by the
 * training minimum and maximum, and the final score halved, rounded and limited to 0..1000.
 * Inconsistent or mismatched models must be refused with an error code, without writing a score.
 */
#include "scoring/mlp_scorer.h"

#include <gtest/gtest.h>

#include "base/error_registry.h"

namespace ridgekit::scoring {
namespace {

// Errors are cleared on both sides of every test, because several tests leave an error set on
// purpose.
class MlpScorerTest : public ::testing::Test {
 protected:
  void SetUp() override { base::clearError(); }
  void TearDown() override { base::clearError(); }

  // One input, one hidden unit, one output. The output weight 2000 makes
  // the raw output equal to the hidden activation.
  static std::unique_ptr<model::MlpModel> single(int32_t bias, int32_t weight, int32_t lo, int32_t hi) {
    auto m = model::newMlpModel(1, 1, 1);
    m->weights1 = {bias, weight};
    m->weights2 = {0, 2000};
    m->inputMin = {lo};
    m->inputMax = {hi};
    return m;
  }
};

// The input weight is 0, so s is the bias alone. Activations lie in 0..2000 with 1000 at zero and
// are symmetric: 425 + 1575 = 2000.
TEST_F(MlpScorerTest, HiddenActivationFollowsTheSquashing) {
  struct Case {
    int32_t s;
    int64_t activation;
  };
  const Case cases[] = {
      {0, 1000},      {2000, 1575},       {-2000, 425}, {20000, 2000},  // above 2000 after the squash: limited
      {100000, 2000},                                                   // s x 23000 no longer fits 32 bits
      {-100000, 0},   {2147483647, 2000},
  };
  for (const Case& c : cases) {
    auto m = single(c.s, 0, 0, 10);
    const int32_t v = 5;
    // The input value is irrelevant here, since its weight is 0.
    EXPECT_EQ(mlpRawOutput(&v, 1, *m), c.activation) << "s = " << c.s;
  }
}

TEST_F(MlpScorerTest, ScoreIsHalvedRoundedAndLimited) {
  struct Case {
    int32_t r;
    int32_t score;
  };
  // The score is r / 2 rounded half up, then limited: 999 gives 499.5 and so 500, 997 gives 498.5
  // and so 499, and 2001 gives 1000.5, which rounds to 1001 and is limited to 1000.
  const Case cases[] = {{2000, 1000}, {2001, 1000}, {-1, 0}, {1000, 500}, {999, 500}, {997, 499}, {-5000, 0}};
  for (const Case& c : cases) {
    auto m = single(0, 0, 0, 10);
    m->weights2 = {c.r, 0};  // out = 2000 r
    model::FeatureTable t;
    t.features = 1;
    t.samples = 1;
    t.values = {3};
    // Preset to -7 so a score that was never written is detectable.
    int32_t score = -7;
    mlpScore(t, *m, &score);
    EXPECT_EQ(score, c.score) << "r = " << c.r;
  }
}

TEST_F(MlpScorerTest, InputScalingUsesTheTrainingRange) {
  struct Case {
    int32_t v, lo, hi, weight;
    int64_t activation;
  };
  const Case cases[] = {
      {5, 5, 5, 100000, 1000},                            // equal limits: the input is ignored
      {10, 0, 10, 2000, 1575},                            // x = 2000, s = 2000
      {2000000000, -2000000000, 2000000000, 2000, 1575},  // (v - min) x 2000 needs 64 bits
      {0, 0, 10, 2000, 1000},
  };
  for (const Case& c : cases) {
    auto m = single(0, c.weight, c.lo, c.hi);
    EXPECT_EQ(mlpRawOutput(&c.v, 1, *m), c.activation) << c.v << " in " << c.lo << ".." << c.hi;
  }
}

// A model with 3 inputs against a 2-feature table is refused with kModelMismatch and this exact
// message.
TEST_F(MlpScorerTest, MoreInputsThanFeaturesIsRefused) {
  auto m = model::newMlpModel(3, 2, 1);
  model::FeatureTable t;
  t.features = 2;
  t.samples = 1;
  t.values = {1, 2};
  int32_t score = -7;
  mlpScore(t, *m, &score);
  EXPECT_EQ(base::currentError(), base::kModelMismatch);
  EXPECT_EQ(base::takeErrorMessage(), "the model needs 3 features but the feature table has 2");
  EXPECT_EQ(score, -7) << "no score written";
}

TEST_F(MlpScorerTest, InconsistentArraysAreRefusedNotRead) {
  auto m = model::newMlpModel(2, 2, 1);
  // weights1 is one entry short of what a 2-2-1 model needs; mlpRawOutput returns 0 and sets
  // kBadArgument.
  m->weights1.pop_back();
  const int32_t v[2] = {1, 2};
  EXPECT_EQ(mlpRawOutput(v, 2, *m), 0);
  EXPECT_EQ(base::currentError(), base::kBadArgument);
}

TEST_F(MlpScorerTest, NewModelRefusesSizesOutOfRange) {
  // Sizes are (inputs, hidden, outputs). Each bad triple gives nullptr and kBadArgument; the error
  // is cleared so the next check sees only its own.
  for (auto sizes : {std::array<int32_t, 3>{0, 1, 1}, {1, -1, 1}, {1, 1, 70000}}) {
    EXPECT_EQ(model::newMlpModel(sizes[0], sizes[1], sizes[2]), nullptr);
    EXPECT_EQ(base::currentError(), base::kBadArgument);
    base::clearError();
  }
}

}  // namespace
}  // namespace ridgekit::scoring
