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
// squares in grey levels, Gauss-Newton through the squash, against the
// contrast-normalised ridge image of synthetic ridge images): rms error 35.03
// grey levels, correlation 0.8768 on 40 held-out images (the earlier
// hand-made centre-minus-mean table: 57.35, 0.8449). The kernel is a
// sharpening Laplacian-like 3 x 3 of gain -49.6 per grey level, and the
// per-bin biases rise by about the same per grey level of the window's
// mean, so the unit sees the pixel's difference from its local mean.
// histDivisor 64: bias steps of 1/64 grey per pixel, and hist x 256 x
// histWeight stays within 32 bits.
inline constexpr FirstStageCoefficients kFirstStage = {
    {-7668, -7416, -7170, -6927, -6689, -6453, -6221, -5996, -5766, -5542, -5319, -5095, -4901, -4714, -4454, -4026},
    {64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64},
    {677, -2048, 571, -2650, -6008, -2660, 558, -2058, 668},
};

}  // namespace ridgekit::scoring
