// Training augmentation: altered copies of a training image that imitate
// what changes between presentations and readers (exposure, tone, focus,
// sensor noise, placement angle, resolution and partial contact), so a model
// learns the finger's texture rather than one session's conditions.
//
// Every copy is drawn from a seed alone and made in integer arithmetic (the
// only floating point is exact), so the same seed gives the same bytes on
// every build.
#pragma once

#include <cstdint>
#include <vector>

namespace ridgekit::scoring {

// What a copy may change; a zero range leaves that property as it is.
struct AugmentOptions {
  int32_t minDpi = 450;             // the copy is resampled as if read at a resolution in
  int32_t maxDpi = 600;             // minDpi..maxDpi, and its features see it at that scale
  int32_t maxRotationTenths = 100;  // placement angle, up to this many tenths of a degree either way
  int32_t maxContrastPercent = 25;  // contrast around the mean level, 100 - x .. 100 + x %
  int32_t maxBrightness = 20;       // added grey levels, -x .. x
  int32_t maxToneBend = 40;         // gamma-like bend of the mid tones, -x .. x (of 256)
  int32_t blurPercent = 30;         // chance of a light blur ([1 2 1] / 4 across and down)
  int32_t maxNoise = 6;             // noise of a standard deviation up to this many grey levels
  int32_t partialPercent = 25;      // chance of partial contact (a strip of one side left bare)
  int32_t maxPartialPercent = 30;   // ... of up to this share of the side
};

// The parameters one copy was drawn with (for reports and tests).
struct AugmentDraw {
  int32_t dpi = 500;
  int32_t rotationTenths = 0;
  int32_t contrastPercent = 100;
  int32_t brightness = 0;
  int32_t toneBend = 0;
  bool blur = false;
  int32_t noise = 0;
  int32_t partialSide = -1;  // 0 top, 1 bottom, 2 left, 3 right; -1 none
  int32_t partialPercent = 0;
  uint64_t noiseSeed = 0;
};

// Draws the parameters of copy `copy` of image `image` under `seed`.
AugmentDraw drawAugmentation(const AugmentOptions& options, uint64_t seed, uint64_t image, uint64_t copy);

// Mirrors rows x cols pixels left to right, in place: the same finger's
// texture read the other way round, every pixel kept as it was (unlike the
// copies below, which resample and so smooth the finest texture).
void mirrorImage(std::vector<uint8_t>& pixels, int32_t rows, int32_t cols);

// Makes the copy: `pixels` (rows x cols at `dpi`, 100..2000) becomes `out`
// at the drawn resolution with the drawn changes applied.
void augmentImage(const uint8_t* pixels, int32_t rows, int32_t cols, int32_t dpi, const AugmentDraw& draw,
                  std::vector<uint8_t>& out, int32_t& outRows, int32_t& outCols);

}  // namespace ridgekit::scoring
