/*
 * Builds sine, cosine and atan2 from polynomial series on small arguments, and passes exp and log
 * through to the exact base routines. sin and cos reduce the argument to the nearest quarter turn,
 * then pick a kernel and a sign by quadrant. atan2 folds any direction into a ratio in [0, 1], and
 * atanPositive narrows that further before its series.
 */
#include "sim/sim_math.h"

#include <cmath>

#include "base/exact_math.h"

namespace ridgekit::sim {
namespace {

constexpr double kHalfPi = kPi / 2.0;

// Taylor series on |t| <= pi/4: the terms after the last are below 1e-19.
double sinKernel(double t) {
  const double t2 = t * t;
  double s = 1.0 / 355687428096000.0;  // 1/17!
  s = 1.0 / 1307674368000.0 - t2 * s;  // 1/15!
  s = 1.0 / 6227020800.0 - t2 * s;     // 1/13!
  s = 1.0 / 39916800.0 - t2 * s;       // 1/11!
  s = 1.0 / 362880.0 - t2 * s;
  s = 1.0 / 5040.0 - t2 * s;
  s = 1.0 / 120.0 - t2 * s;
  s = 1.0 / 6.0 - t2 * s;
  return t - t * t2 * s;
}

double cosKernel(double t) {
  const double t2 = t * t;
  double c = 1.0 / 6402373705728000.0;  // 1/18!
  c = 1.0 / 20922789888000.0 - t2 * c;  // 1/16!
  c = 1.0 / 87178291200.0 - t2 * c;     // 1/14!
  c = 1.0 / 479001600.0 - t2 * c;       // 1/12!
  c = 1.0 / 3628800.0 - t2 * c;
  c = 1.0 / 40320.0 - t2 * c;
  c = 1.0 / 720.0 - t2 * c;
  c = 1.0 / 24.0 - t2 * c;
  c = 0.5 - t2 * c;
  return 1.0 - t2 * c;
}

// Quarter turns q and remainder t of x, |t| <= pi/4.
double reduce(double x, long* quarter) {
  // Rounds to the nearest multiple of pi/2. For x = 2.0, q = floor(1.273 + 0.5) = 1 and t = 2 -
  // pi/2 = 0.429, so simSin(2) is cosKernel(0.429).
  const double q = std::floor(x / kHalfPi + 0.5);
  *quarter = static_cast<long>(q);
  return x - q * kHalfPi;
}

// atan on |t| <= tan(pi/12): odd series up to t^23.
double atanKernel(double t) {
  const double t2 = t * t;
  double s = 0.0;
  // Horner's scheme from the t^23 term down. The signs alternate, with k = 3 negative and k = 5
  // positive.
  for (int k = 23; k >= 3; k -= 2) s = (k % 4 == 1 ? 1.0 : -1.0) / static_cast<double>(k) + t2 * s;
  return t + t * t2 * s;
}

double atanPositive(double x) {
  bool inverted = false;
  if (x > 1.0) {
    x = 1.0 / x;
    inverted = true;
  }
  double r = 0.0;
  constexpr double kTanPi12 = 0.26794919243112270;
  constexpr double kSqrt3 = 1.7320508075688772;
  if (x > kTanPi12) {
    // The identity atan(x) = pi/6 + atan((x sqrt3 - 1) / (x + sqrt3)) brings the argument under
    // tan(pi/12). For x = 1 the new argument is 0.268, which gives pi/6 + pi/12 = pi/4.
    r = kPi / 6.0 + atanKernel((x * kSqrt3 - 1.0) / (x + kSqrt3));
  } else {
    r = atanKernel(x);
  }
  return inverted ? kHalfPi - r : r;
}

}  // namespace

double simSin(double x) {
  long q = 0;
  const double t = reduce(x, &q);
  // q & 3 also picks the right quadrant for a negative q: -1 & 3 is 3.
  switch (q & 3) {
    case 0:
      return sinKernel(t);
    case 1:
      return cosKernel(t);
    case 2:
      return -sinKernel(t);
    default:
      return -cosKernel(t);
  }
}

double simCos(double x) {
  long q = 0;
  const double t = reduce(x, &q);
  switch (q & 3) {
    case 0:
      return cosKernel(t);
    case 1:
      return -sinKernel(t);
    case 2:
      return -cosKernel(t);
    default:
      return sinKernel(t);
  }
}

double simAtan2(double y, double x) {
  if (x == 0.0 && y == 0.0) return 0.0;
  const double ax = std::fabs(x);
  const double ay = std::fabs(y);
  double a = ax >= ay ? atanPositive(ay / ax) : kHalfPi - atanPositive(ax / ay);
  if (x < 0.0) a = kPi - a;
  return y < 0.0 ? -a : a;
}

double simExp(double x) { return base::exactExp(x); }

double simLog(double x) { return base::exactLog(x); }

double simPow(double x, double y) {
  // Zero, negative and NaN bases all give 0, since !(x > 0) holds for each.
  if (!(x > 0.0)) return 0.0;
  return simExp(y * simLog(x));
}

}  // namespace ridgekit::sim
