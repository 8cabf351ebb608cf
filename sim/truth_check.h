// Checks of synthetic images against their ground truth, for tests and
// benchmarks: how far the ridge flow seen in the pixels is from the flow the
// generator drew.
#pragma once

#include "imagefile/grey_image.h"
#include "sim/impression.h"

namespace ridgekit::sim {

// Mean absolute difference in degrees (0..90) between the ground-truth ridge
// angle of each foreground block and the angle measured on the image by a
// plain gradient structure tensor (central differences summed over a 23 x 23
// window at the block centre). `blocks` receives the number of blocks compared;
// with none the result is 90.
double meanOrientationError(const imagefile::GreyImage& image, const GroundTruth& truth, int* blocks);

}  // namespace ridgekit::sim
