// Whether an enhanced image holds a fingerprint at all. The models were
// trained on prints only; shown a blank frame, noise, straight stripes or a
// smooth gradient they answer anything, often "live". These measures of the
// ridge structure the features rest on tell such images apart before any
// model is asked. They only read the enhancement's results: the features and
// the score of a print are not changed.
#pragma once

#include <cstdint>

#include "scoring/enhance.h"

namespace ridgekit::scoring {

struct PresenceMeasures {
  int32_t meanQuality = 0;           // block quality 0..255, mean over the foreground blocks
  int32_t dominantOrientation = 0;   // per mille of foreground blocks in the commonest of 16 orientation bins
  int32_t ridgeLength = 0;           // dark-skeleton pixels per mille of foreground pixels
  int32_t ridgeEnds = 0;             // skeleton ends per mille of dark-skeleton pixels (1000 with no skeleton)
  int32_t orientationRoughness = 0;  // mean angle between neighbouring foreground blocks' orientations,
                                     // tenths of a degree (0 with no neighbouring pair)
};

// Measures the trace and work image (class codes) of one enhancement.
PresenceMeasures measurePresence(const EnhanceTrace& trace, const uint8_t* work, int32_t rows, int32_t cols);

// nullptr when the measures show a fingerprint; otherwise what is missing, as
// the text of the "no fingerprint found" error.
const char* missingFingerprint(const PresenceMeasures& measures);

}  // namespace ridgekit::scoring
