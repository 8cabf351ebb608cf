// Printing presentation-attack figures: the full block of one model's
// figures, and one line per data set.
#pragma once

#include <string>
#include <vector>

#include "tools/pad_metrics.h"

namespace ridgekit::tools {

// The figures of `m` under the heading `name`, on the standard output.
void printPadMetrics(const std::string& name, const PadMetrics& m);

// One line per distinct set (in order of first appearance) of the samples'
// figures at `threshold`: APCER, BPCER, ACE and EER for a set holding both
// classes, BPCER alone for live images only, APCER alone for attacks only.
// `sets` holds each sample's set; nothing is printed when all are "".
void printSetFigures(const std::vector<ScoredSample>& samples, const std::vector<std::string>& sets, int32_t threshold,
                     const std::string& indent);

// "x.xx %" of a rate.
std::string percentText(double rate);

}  // namespace ridgekit::tools
