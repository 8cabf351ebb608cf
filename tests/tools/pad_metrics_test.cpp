// Presentation-attack metrics on hand-made scores.
#include "tools/pad_metrics.h"

#include <gtest/gtest.h>

namespace ridgekit::tools {
namespace {

TEST(PadMetricsTest, RatesPerMaterialWorstAceAndOperatingPoints) {
  std::vector<ScoredSample> s;
  // 10 live: one refused at 500 (score 499); scores 499, 600..680.
  s.push_back({499, 1, ""});
  for (int i = 0; i < 9; ++i) s.push_back({600 + 10 * i, 1, ""});
  // 4 glossy attacks, one accepted (score 500 is live); 4 cast, none accepted.
  for (int score : {100, 200, 300, 500}) s.push_back({score, 0, "glossy"});
  for (int score : {50, 60, 70, 80}) s.push_back({score, 0, "cast"});
  PadMetrics m;
  ASSERT_TRUE(computePadMetrics(s, 500, m));
  EXPECT_EQ(m.bonaFide, 10);
  EXPECT_EQ(m.attacks, 8);
  ASSERT_EQ(m.apcerByMaterial.size(), 2u);
  EXPECT_EQ(m.apcerByMaterial[0].material, "cast");
  EXPECT_DOUBLE_EQ(m.apcerByMaterial[0].rate(), 0.0);
  EXPECT_DOUBLE_EQ(m.apcerByMaterial[1].rate(), 0.25);
  EXPECT_DOUBLE_EQ(m.apcerWorst, 0.25);
  EXPECT_DOUBLE_EQ(m.apcerPooled, 0.125);
  EXPECT_DOUBLE_EQ(m.bpcer, 0.1);
  EXPECT_DOUBLE_EQ(m.ace, 0.175);
  // Any threshold in 501..600 separates the two classes except the live 499:
  // APCER 0 with BPCER 0.1; thresholds 301..499 give APCER 1/8 and BPCER 0.
  EXPECT_DOUBLE_EQ(m.bpcerAtApcer5, 0.1);
  EXPECT_DOUBLE_EQ(m.bpcerAtApcer1, 0.1);
  EXPECT_NEAR(m.eer, 0.1, 0.03);
  ASSERT_EQ(m.curve.size(), 1002u);
  EXPECT_DOUBLE_EQ(m.curve.front().apcer, 1.0);
  EXPECT_DOUBLE_EQ(m.curve.front().bpcer, 0.0);
  EXPECT_DOUBLE_EQ(m.curve.back().apcer, 0.0);
  EXPECT_DOUBLE_EQ(m.curve.back().bpcer, 1.0);
}

TEST(PadMetricsTest, PerfectSeparationAndMissingClasses) {
  std::vector<ScoredSample> s = {{900, 1, ""}, {800, 1, ""}, {100, 0, "printed"}};
  PadMetrics m;
  ASSERT_TRUE(computePadMetrics(s, 500, m));
  EXPECT_DOUBLE_EQ(m.ace, 0.0);
  EXPECT_DOUBLE_EQ(m.eer, 0.0);
  EXPECT_DOUBLE_EQ(m.bpcerAtApcer1, 0.0);
  EXPECT_FALSE(computePadMetrics({{900, 1, ""}}, 500, m));
  EXPECT_FALSE(computePadMetrics({{100, 0, "cast"}}, 500, m));
}

}  // namespace
}  // namespace ridgekit::tools
