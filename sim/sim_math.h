// Elementary functions of the synthetic fingerprints, built from +, -, *, /
// and exact operations only (floor, ldexp). libm's sin, cos, atan2 and exp may
// differ in the last bit between library versions and processors; these give
// the same bits everywhere (with -ffp-contract=off), which keeps generated
// images identical. exp and log are base/exact_math's.
// Accuracy is a few units in the last place, far beyond what images need.
#pragma once

namespace ridgekit::sim {

inline constexpr double kPi = 3.14159265358979323846;

double simSin(double x);
double simCos(double x);
// atan2 with the usual quadrants; simAtan2(0, 0) is 0.
double simAtan2(double y, double x);
double simExp(double x);
// Natural logarithm of x > 0 (x <= 0 gives -700, where simExp is 0).
double simLog(double x);
// x^y for x >= 0 (0^y is 0).
double simPow(double x, double y);

}  // namespace ridgekit::sim
