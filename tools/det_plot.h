// DET plots (attacks accepted against live fingers refused, both on log
// scales) written as SVG, or as an 8-bit grey PNG or BMP without text.
#pragma once

#include <string>
#include <vector>

#include "tools/pad_metrics.h"

namespace ridgekit::tools {

struct DetCurve {
  std::string name;  // legend text
  std::vector<DetPoint> points;
};

// Whether `path` names a format writeDetPlot writes (checked before long work).
bool detPlotFormatKnown(const std::string& path);

// The format follows the extension (.svg, .png or .bmp). False with a
// one-line reason in `error`.
bool writeDetPlot(const std::string& path, const std::vector<DetCurve>& curves, std::string& error);

}  // namespace ridgekit::tools
