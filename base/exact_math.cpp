#include "base/exact_math.h"

#include <cmath>

namespace ridgekit::base {

double exactExp(double x) {
  if (x < -700.0) return 0.0;
  if (x > 700.0) x = 700.0;
  constexpr double kLn2 = 0.69314718055994531;
  const double k = std::floor(x / kLn2 + 0.5);
  const double r = x - k * kLn2;
  // Horner form of the Taylor series to r^13 (|r| <= ln2/2: the rest is below 1e-17).
  double s = 1.0;
  for (int n = 13; n >= 1; --n) s = 1.0 + r * s / static_cast<double>(n);
  return std::ldexp(s, static_cast<int>(k));
}

double exactLog(double x) {
  if (!(x > 0.0)) return -700.0;
  // x = m 2^e with m in [sqrt(1/2), sqrt(2)); log m = 2 atanh(s), s = (m - 1) / (m + 1), |s| < 0.172.
  int e = 0;
  double m = std::frexp(x, &e);
  if (m < 0.70710678118654752) {
    m *= 2.0;
    --e;
  }
  const double s = (m - 1.0) / (m + 1.0);
  const double s2 = s * s;
  double sum = 0.0;
  for (int k = 21; k >= 3; k -= 2) sum = 1.0 / static_cast<double>(k) + s2 * sum;
  constexpr double kLn2 = 0.69314718055994531;
  return 2.0 * (s + s * s2 * sum) + e * kLn2;
}

double exactSigmoid(double z) {
  if (z >= 0) return 1.0 / (1.0 + exactExp(-z));
  const double e = exactExp(z);
  return e / (1.0 + e);
}

}  // namespace ridgekit::base
