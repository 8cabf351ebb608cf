// Learned coefficients of the first-stage filter. Refit them with
// `ridgekit fit-first-stage` (tools/cmd_fit_first_stage.cpp); models trained
// on features depend on these exact values.
#pragma once

#include <cstdint>

namespace ridgekit::scoring {

struct FirstStageCoefficients {
  int32_t histWeight[16];   // bias per pixel of grey bin i: histWeight[i] / histDivisor[i] x 256
  int32_t histDivisor[16];  // never 0
  int32_t kernel3[9];       // 3 x 3 convolution, row-major, top-left first
};

// Provisional: centre-minus-mean with gain 8 (bias -27045/225 + 8 x bin centre
// / 225 per pixel, so a pixel at its window's mean maps to mid-grey).
inline constexpr FirstStageCoefficients kFirstStage = {
    {-26981, -26853, -26725, -26597, -26469, -26341, -26213, -26085, -25957, -25829, -25701, -25573, -25445, -25317, -25189,
     -25061},
    {225, 225, 225, 225, 225, 225, 225, 225, 225, 225, 225, 225, 225, 225, 225, 225},
    {0, 0, 0, 0, -2048, 0, 0, 0, 0},
};

}  // namespace ridgekit::scoring
