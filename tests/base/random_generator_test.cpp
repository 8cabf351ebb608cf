#include "base/random_generator.h"

#include <gtest/gtest.h>

#include <vector>

namespace ridgekit::base {
namespace {

// The k-th value of the plain Lehmer recurrence after seed 1, by 64-bit
// arithmetic (independent of the Schrage step under test).
int32_t lehmer(int k) {
  int64_t s = 1;
  for (int i = 0; i < k; ++i) s = (s * 16807) % 2147483647;
  return static_cast<int32_t>(s);
}

std::vector<int32_t> draws(int n) {
  std::vector<int32_t> v;
  for (int i = 0; i < n; ++i) v.push_back(nextRandom());
  return v;
}

class RandomTest : public ::testing::Test {
 protected:
  void SetUp() override { resetRandomForTesting(); }
  void TearDown() override { resetRandomForTesting(); }
};

TEST(LehmerStepTest, MatchesWideArithmetic) {
  struct Case {
    int32_t in, out;
  };
  const Case cases[] = {
      {1, 16807},
      {16807, 282475249},
      {282475249, 1622650073},
      {2147483646, 2147483647 - 16807},  // -1 mod m times 16807
      {127773, 2147483647 - 2836},       // exactly q: the Schrage correction applies
      {2147483647, 0},                   // the modulus itself is 0 modulo the modulus
  };
  for (const Case& c : cases) EXPECT_EQ(lehmerStep(c.in), c.out) << c.in;
}

TEST(LehmerStepTest, TenThousandthValueAfterSeedOne) {
  int32_t s = 1;
  for (int k = 0; k < 10000; ++k) s = lehmerStep(s);
  EXPECT_EQ(s, 1043618065);
  EXPECT_EQ(lehmer(10000), 1043618065);
}

TEST_F(RandomTest, SeedingFillsTheShuffleTableFromTheRecurrence) {
  seedRandom(1);
  const RandomState st = randomStateSnapshot();
  // 40 steps fill table[j] with the (40 - j)-th value; the last value
  // selects entry 784558821 / 2^26 = 11, which the discarded draw replaces
  // with the 41st value.
  EXPECT_EQ(st.state, lehmer(41));
  EXPECT_EQ(lehmer(40) / 67108864, 11);
  for (int j = 0; j < 32; ++j) {
    const int32_t expected = j == 11 ? lehmer(41) : lehmer(40 - j);
    EXPECT_EQ(st.table[static_cast<std::size_t>(j)], expected) << "entry " << j;
  }
  EXPECT_EQ(st.last, lehmer(29));  // the discarded draw handed out entry 11
}

TEST_F(RandomTest, EveryDrawAdvancesTheRecurrenceOnce) {
  seedRandom(1);
  for (int i = 0; i < 10000 - 41; ++i) (void)nextRandom();
  EXPECT_EQ(randomStateSnapshot().state, 1043618065);
}

TEST_F(RandomTest, FirstDrawsAfterLoad) {
  // The first value is the entry that the seeding's last value selects.
  const std::vector<int32_t> expected = {197493099, 1624379149, 1137522503, 1998097157, 823564440};
  EXPECT_EQ(draws(5), expected);
}

TEST_F(RandomTest, SeedsBelowOneActAsOne) {
  std::vector<std::vector<int32_t>> runs;
  for (int32_t seed : {1, 0, -5}) {
    seedRandom(seed);
    runs.push_back(draws(50));
  }
  resetRandomForTesting();
  runs.push_back(draws(50));  // never seeded: seeds itself with 1
  for (const auto& run : runs) EXPECT_EQ(run, runs[0]);
}

TEST_F(RandomTest, ModulusSeedFallsBackToSeedOnePlusOneDraw) {
  seedRandom(1);
  const std::vector<int32_t> one = draws(4);
  seedRandom(2147483647);
  EXPECT_EQ(draws(3), std::vector<int32_t>(one.begin() + 1, one.end()));
}

TEST_F(RandomTest, ValuesStayWithinOneToModulusLessOne) {
  seedRandom(987654321);
  for (int i = 0; i < 20000; ++i) {
    const int32_t v = nextRandom();
    ASSERT_GE(v, 1);
    ASSERT_LE(v, 2147483646);
  }
}

}  // namespace
}  // namespace ridgekit::base
