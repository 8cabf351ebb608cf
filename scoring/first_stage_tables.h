// Learned coefficients of the first-stage filter. Refit them with
// `ridgekit fit-filter` (tools/cmd_fit_filter.cpp); models trained
// on features depend on these exact values.
#pragma once

#include <cstdint>

namespace ridgekit::scoring {

struct FirstStageCoefficients {
  int32_t histWeight[16];   // bias per pixel of grey bin i: histWeight[i] / histDivisor[i] x 256
  int32_t histDivisor[16];  // never 0
  int32_t kernel3[9];       // 3 x 3 convolution, row-major, top-left first
};

// Fitted by `ridgekit fit-filter --images 160 --seed 1` (weighted least
// squares in grey levels, Gauss-Newton through the squash) on synthetic live
// fingerprints against the contrast-normalised ridge image of their clean
// rendering: rms error 36.06 grey levels, correlation 0.9061 on 40 held-out
// images (the earlier table fitted on sinusoidal patterns: 37.97, 0.8990).
// The kernel is kept symmetric (no preferred ridge direction): a centre of
// -13271 with a mild sharpening ring, gain -54.8 per grey level; the per-bin
// biases rise by about as much per grey level of the window's mean, so the
// unit sees the pixel's difference from its local mean.
// histDivisor 64: bias steps of 1/64 grey per pixel, and hist x 256 x
// histWeight stays within 32 bits.
inline constexpr FirstStageCoefficients kFirstStage = {
    {-7748, -7465, -7181, -6898, -6628, -6365, -6123, -5818, -5442, -5143, -4991, -4849, -4606, -4284, -3964, -3651},
    {64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64},
    {1098, -1288, 1098, -1288, -13271, -1288, 1098, -1288, 1098},
};

}  // namespace ridgekit::scoring
