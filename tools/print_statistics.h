// Plain statistics of a grey fingerprint image, beside the features: how wide
// its ridges are, how dark and light they are, how much contrast and contact
// it has. Numbers a developer can read and match directly when the realism
// measure says two sets differ.
#pragma once

#include <cstdint>
#include <vector>

namespace ridgekit::tools {

struct PrintStatistics {
  // False when no part of the image shows ridges (the values below are then 0).
  bool hasRidges = false;
  // Share of the ridge area darker than the middle of its neighbourhood's
  // darkest and lightest grey: how wide the ridges are against the valleys.
  double ridgeShare = 0.0;
  double ridgeGrey = 0.0;   // median grey of those darker pixels
  double valleyGrey = 0.0;  // median grey of the others
  double contrast = 0.0;    // median of the neighbourhood's lightest minus darkest grey
  double ridgeArea = 0.0;   // share of the frame whose neighbourhood shows ridges
};

// The neighbourhood is 11 x 11 pixels (about a ridge period and a half at 500
// dpi) of the image smoothed over 3 x 3; it shows ridges when its grey spans
// 40 levels or more. The ridge share, the greys and the contrast are taken
// only where a whole neighbourhood around the pixel shows ridges, away from
// the contact's rim and the frame's edge, where the background would pull the
// middle grey up. Integer arithmetic: the same numbers on every build.
PrintStatistics printStatistics(const uint8_t* pixels, int32_t rows, int32_t cols);

// One statistic as a table shows it: its name, whether it is a share (shown
// with two decimals; greys and contrast are whole levels) and its field.
struct PrintStatisticColumn {
  const char* name;
  bool share;
  double PrintStatistics::*value;
};

// The statistics in table order.
const std::vector<PrintStatisticColumn>& printStatisticColumns();

}  // namespace ridgekit::tools
