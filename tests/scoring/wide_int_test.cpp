/*
 * Checks Int128 arithmetic over a fixed set of edge values: each pairwise product must divide back
 * to its other factor and carry the right sign, and division must truncate toward zero. Where the
 * compiler has a native 128-bit integer, a multiply, add and divide must also match it in both
 * 64-bit halves.
 */
#include "scoring/wide_int.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace ridgekit::scoring {
namespace {

// Values at the edges that matter: signs, 32- and 64-bit limits, the sizes the
// fixed-point network forms (|x| up to 2^43 times 32-bit weights).
const std::vector<int64_t> kValues = {0,
                                      1,
                                      -1,
                                      7,
                                      -7,
                                      2000,
                                      -2000,
                                      23000,
                                      0x7FFFFFFF,
                                      -0x80000000LL,
                                      1LL << 43,
                                      -(1LL << 43),
                                      INT64_MAX,
                                      INT64_MIN + 1,
                                      123456789012345LL,
                                      -98765432109876LL};

TEST(Int128, ProductsOfTwo64BitValuesAreExact) {
  for (int64_t a : kValues) {
    for (int64_t b : kValues) {
      const Int128 p = Int128(a) * Int128(b);
      // Divided back, the product gives the other factor.
      if (a != 0) {
        // Dividing by a rather than b skips only the zero divisor. The quotient is b itself, so
        // narrowing it back to int64_t loses nothing.
        EXPECT_EQ(static_cast<int64_t>(p / Int128(a)), b) << a << " x " << b;
      }
      // A zero factor gives zero, which is not negative whatever the other sign is: 0 x -7 must
      // report false.
      EXPECT_EQ(p.negative(), (a < 0) != (b < 0) && a != 0 && b != 0) << a << " x " << b;
    }
  }
}

TEST(Int128, QuotientsTruncateTowardZero) {
  struct Case {
    int64_t a, b, q;
  } cases[] = {{7, 2, 3}, {-7, 2, -3}, {7, -2, -3}, {-7, -2, 3}, {1999, 2000, 0}, {-1999, 2000, 0}};
  for (const auto& c : cases) EXPECT_EQ(static_cast<int64_t>(Int128(c.a) / Int128(c.b)), c.q) << c.a << " / " << c.b;
}

#if defined(__SIZEOF_INT128__)
TEST(Int128, MatchesTheNativeTypeOnSumsProductsAndQuotients) {
  __extension__ using Native = __int128;
  for (int64_t a : kValues) {
    for (int64_t b : kValues) {
      for (int64_t c : kValues) {
        if (c == 0) continue;
        // The largest magnitude, (2^63 - 1)^2 plus 23000 x 2^63, stays below 2^127, so the native
        // side cannot overflow. Skipping c == 0 keeps both sides from dividing by zero.
        const Native n = (static_cast<Native>(a) * b + static_cast<Native>(c) * 23000) / c;
        const Int128 w = (Int128(a) * Int128(b) + Int128(c) * Int128(23000)) / Int128(c);
        EXPECT_EQ(w.low(), static_cast<uint64_t>(n)) << a << " " << b << " " << c;
        // Comparing the top half separately catches a sign or carry lost between the halves.
        EXPECT_EQ(w.high(), static_cast<uint64_t>(n >> 64)) << a << " " << b << " " << c;
      }
    }
  }
}
#endif

}  // namespace
}  // namespace ridgekit::scoring
