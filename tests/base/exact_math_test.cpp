#include "base/exact_math.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

namespace ridgekit::base {
namespace {

TEST(ExactMathTest, AgreesWithTheCLibraryClosely) {
  for (double x = -30.0; x <= 30.0; x += 0.137) {
    EXPECT_NEAR(exactExp(x), std::exp(x), 4e-15 * std::exp(x)) << x;
  }
  for (double x = 1e-300; x < 1e300; x *= 7.3) {
    EXPECT_NEAR(exactLog(x), std::log(x), 4e-16 * std::fabs(std::log(x)) + 1e-300) << x;
  }
  for (const double x : {0.5, 0.7071, 0.9999999, 1.0000001, 1.4142, 2.0}) {
    EXPECT_NEAR(exactLog(x), std::log(x), 4e-16) << x;
  }
}

TEST(ExactMathTest, OutOfRangeArgumentsGiveTheDocumentedValues) {
  EXPECT_EQ(exactExp(-701.0), 0.0);
  EXPECT_EQ(exactExp(800.0), exactExp(700.0));
  EXPECT_TRUE(std::isfinite(exactExp(700.0)));
  EXPECT_EQ(exactExp(0.0), 1.0);
  EXPECT_EQ(exactLog(1.0), 0.0);
  for (const double x : {0.0, -1.0, std::nan("")}) EXPECT_EQ(exactLog(x), -700.0) << x;
  // The logistic function neither overflows nor loses its symmetry far out.
  EXPECT_EQ(exactSigmoid(0.0), 0.5);
  for (const double z : {0.3, 8.0, 40.0, 750.0, 1e308}) {
    EXPECT_NEAR(exactSigmoid(z), 1.0 / (1.0 + std::exp(-z)), 1e-15) << z;
    EXPECT_NEAR(exactSigmoid(-z), 1.0 - exactSigmoid(z), 1e-15) << z;
    EXPECT_GE(exactSigmoid(-z), 0.0) << z;
  }
}

// The point of these functions: the same bits on every machine and build
// (the Windows build runs this test too). Trained models and synthetic images
// depend on every bit.
TEST(ExactMathTest, GivesTheSameBitsEverywhere) {
  struct Case {
    double x;
    uint64_t exp;
    uint64_t log;  // of |x|
  };
  const Case cases[] = {
      {-5.5, 0x3F70BD4A5ACA7728ULL, 0x3FFB46A5EF8151A0ULL},
      {0.3, 0x3FF599058C8C1A96ULL, 0xBFF34378FCBDA720ULL},
      {1.0, 0x4005BF0A8B14576AULL, 0x0000000000000000ULL},
      {12.25, 0x410982AA4F9AEC91ULL, 0x40040B512EB53D60ULL},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::bit_cast<uint64_t>(exactExp(c.x)), c.exp) << c.x;
    EXPECT_EQ(std::bit_cast<uint64_t>(exactLog(std::fabs(c.x))), c.log) << c.x;
  }
}

}  // namespace
}  // namespace ridgekit::base
