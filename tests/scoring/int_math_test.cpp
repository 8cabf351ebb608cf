/*
 * Exercises the integer arithmetic helpers used by scoring: rounding and ceiling division, byte
 * clamping, a rounded square root, whole-degree arctangent and full-circle angle, and the squash
 * activation. The cases pin exact values at rounding boundaries, quadrant edges and large
 * magnitudes, so any change in output shows up.
 */
#include "scoring/int_math.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace ridgekit::scoring {
namespace {

// Halves move away from zero whatever the signs: 7 / 2 = 3.5 gives 4 and -7 / 2 gives -4, while 14
// / 15 = 0.93 gives 1.
TEST(IntMath, DivRoundRoundsHalvesAwayFromZero) {
  struct Case {
    int64_t a, b, want;
  };
  for (const Case c : {Case{7, 2, 4},
                       {-7, 2, -4},
                       {7, -2, -4},
                       {-7, -2, 4},
                       {5, 10, 1},
                       {4, 10, 0},
                       {-5, 10, -1},
                       {0, 3, 0},
                       {0, -3, 0},
                       {14, 15, 1},
                       {-14, 15, -1},
                       {7, 15, 0}}) {
    EXPECT_EQ(divRound(c.a, c.b), c.want) << c.a << " / " << c.b;
  }
}

TEST(IntMath, DivCeilAndClampByte) {
  // 26 x 15 = 390 is short of 400, so the ceiling is 27.
  EXPECT_EQ(divCeil(400, 15), 27);
  EXPECT_EQ(divCeil(300, 15), 20);
  EXPECT_EQ(divCeil(1, 15), 1);
  EXPECT_EQ(clampByte(-1), 0);
  EXPECT_EQ(clampByte(256), 255);
  EXPECT_EQ(clampByte(77), 77);
}

// Rounds to the nearest root: 7 gives 3 since sqrt(7) = 2.65, and 1001001 gives 1001 because it
// exceeds 1000.5^2 = 1001000.25. The largest input gives 65536, so the result needs more than 16
// bits.
TEST(IntMath, IsqrtRoundsToNearest) {
  struct Case {
    uint32_t v, want;
  };
  for (const Case c : {Case{0, 0},
                       {1, 1},
                       {2, 1},
                       {3, 2},
                       {4, 2},
                       {6, 2},
                       {7, 3},
                       {65535, 256},
                       {65536, 256},
                       {4294967295u, 65536},
                       {1000000, 1000},
                       {1001000, 1000},
                       {1001001, 1001}}) {
    EXPECT_EQ(isqrtRound(c.v), c.want) << c.v;
  }
}

TEST(IntMath, AtanDegTable) {
  // atan(1/2) = 26.57 degrees, which rounds to 27.
  EXPECT_EQ(atanDeg(1, 2), 27);
  EXPECT_EQ(atanDeg(7, 7), 45);
  EXPECT_EQ(atanDeg(0, 5), 0);
  EXPECT_EQ(atanDeg(1, 10), 6);  // t = 5 gets one correction step
  // The corrections bend the linear estimate t = 45 y / x toward the arctangent.
  for (int64_t y = 0; y <= 1000; ++y) {
    const int32_t got = atanDeg(y, 1000);
    EXPECT_GE(got, 0);
    EXPECT_LE(got, 45);
  }
}

TEST(IntMath, AtanDegHoldsForComponentsBeyond32BitProducts) {
  // 45 x 60 000 000 passes 2^31; the angle must still be right.
  EXPECT_EQ(atanDeg(60'000'000, 120'000'000), 27);
  EXPECT_EQ(atanDeg(98'000'000, 98'000'000), 45);
  EXPECT_EQ(angleDeg(0, 197'000'000), 90);
  EXPECT_EQ(angleDeg(-197'000'000, 197'000'000), 135);
}

// angleDeg takes (x, y) and returns 0..360 counterclockwise from the positive x axis; for example
// (2, -1) gives 360 - 27 = 333.
TEST(IntMath, AngleDegQuadrants) {
  EXPECT_EQ(angleDeg(0, 0), 0);
  EXPECT_EQ(angleDeg(5, 0), 0);
  EXPECT_EQ(angleDeg(-5, 0), 180);
  EXPECT_EQ(angleDeg(0, 5), 90);
  EXPECT_EQ(angleDeg(0, -5), 270);
  EXPECT_EQ(angleDeg(2, 1), 27);
  EXPECT_EQ(angleDeg(1, 2), 63);
  EXPECT_EQ(angleDeg(-2, 1), 153);
  EXPECT_EQ(angleDeg(-2, -1), 207);
  EXPECT_EQ(angleDeg(2, -1), 333);
  EXPECT_EQ(angleDeg(1000, -1), 360);  // a tiny negative y gives 360
}

// Outputs span 0..2048 with 1024 at zero and are symmetric about it: 1612 + 436 = 2048.
TEST(IntMath, SquashIsTheSharedActivation) {
  EXPECT_EQ(squash(0), 1024);
  EXPECT_EQ(squash(2048), 1612);
  EXPECT_EQ(squash(-2048), 436);
  EXPECT_EQ(squash(1'000'000'000), 2048);
  EXPECT_EQ(squash(-1'000'000'000), 0);
  EXPECT_EQ(squash(1), 1024);  // 23552 / 20 / 2049 truncates to 0
}

}  // namespace
}  // namespace ridgekit::scoring
