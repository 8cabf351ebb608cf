// exp and log built from +, -, *, / and exact operations only (floor, ldexp,
// frexp). The C library picks its own code for these by processor (with or
// without fused multiply-add), so its results may differ in the last bit from
// one machine to the next; these give the same bits everywhere (with
// -ffp-contract=off), which keeps trained models and generated images
// identical on every machine. log is within a few units in the last place;
// exp's relative error grows with |x| (below 4e-15 up to |x| = 30, where
// training uses it; about 1e-13 near 700).
#pragma once

namespace ridgekit::base {

// e^x; 0 below -700, e^700 above 700.
double exactExp(double x);
// Natural logarithm of x > 0 (x <= 0 gives -700, where exactExp is 0).
double exactLog(double x);
// The logistic function 1 / (1 + e^-z), formed so that neither side overflows.
double exactSigmoid(double z);

}  // namespace ridgekit::base
