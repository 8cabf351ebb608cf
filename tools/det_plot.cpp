/*
 * Draws detection error tradeoff curves, either as SVG text with a grid, decade labels, axis
 * titles and a legend, or as an unlabelled grey raster image. The file extension picks the
 * renderer, and detPlotFormatKnown applies the same test so callers can refuse a bad path before
 * long work. Both renderers share one geometry: a square plot area inside a margin, with axis
 * mapping each rate onto a log scale. Rates grow rightward for APCER and upward for BPCER, so y
 * values are subtracted from the bottom edge.
 */
#include "tools/det_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/atomic_file.h"
#include "imagefile/grey_image.h"
#include "imagefile/image_file.h"
#include "tools/command.h"

namespace ridgekit::tools {
namespace {

// Rates below 0.1 % are drawn at 0.1 %, the left and bottom edge.
constexpr double kLowestRate = 0.001;
// With the margin on both sides, the picture is 480 + 2 × 60 = 600 pixels square.
constexpr int kSize = 480;   // plot area, pixels
constexpr int kMargin = 60;  // room for the axis labels
constexpr int kSide = kSize + 2 * kMargin;

// Position 0..kSize of a rate on the log axis from 0.1 % to 100 %.
double axis(double rate) {
  // Rates below 0.1 %, zero included, are clamped, so log10 never sees zero.
  const double r = std::max(rate, kLowestRate);
  // Three decades fill the axis: a rate of 0.01 gives (−2 + 3) / 3 × 480 = 160, and a rate of 1
  // gives 480.
  return (std::log10(r) - std::log10(kLowestRate)) / -std::log10(kLowestRate) * kSize;
}

// The text is lower-cased first, so ".SVG" also matches. The tail must be given in lower case.
bool endsWith(std::string text, const std::string& tail) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Only <, > and & are escaped. This is enough because the result is used only as element text,
// never inside an attribute.
std::string escapeXml(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '&') {
      out += "&amp;";
    } else {
      out += c;
    }
  }
  return out;
}

std::string svgText(const std::vector<DetCurve>& curves) {
  // Curve colours repeat after four curves.
  static const char* const kColours[] = {"#1f5fbf", "#c0392b", "#27ae60", "#8e44ad"};
  char buf[256];
  std::string s;
  std::snprintf(buf, sizeof buf,
                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" font-family=\"sans-serif\" "
                "font-size=\"12\">\n<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n",
                kSide, kSide);
  s += buf;
  const char* const labels[] = {"0.1%", "1%", "10%", "100%"};
  // Four decade lines at 0, 160, 320 and 480 pixels, matching axis() for 0.1 %, 1 %, 10 % and 100
  // %.
  for (int d = 0; d <= 3; ++d) {
    const double p = d * kSize / 3.0;
    std::snprintf(buf, sizeof buf,
                  "<line x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\" stroke=\"#ccc\"/>\n"
                  "<line x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\" stroke=\"#ccc\"/>\n",
                  kMargin + p, kMargin, kMargin + p, kMargin + kSize, kMargin, kMargin + kSize - p, kMargin + kSize,
                  kMargin + kSize - p);
    s += buf;
    // The x labels sit 18 px below the frame. The y labels are right-aligned 6 px left of it and
    // moved 4 px down to centre them on the line.
    std::snprintf(buf, sizeof buf,
                  "<text x=\"%.1f\" y=\"%d\" text-anchor=\"middle\">%s</text>\n"
                  "<text x=\"%d\" y=\"%.1f\" text-anchor=\"end\">%s</text>\n",
                  kMargin + p, kMargin + kSize + 18, labels[d], kMargin - 6, kMargin + kSize - p + 4, labels[d]);
    s += buf;
  }
  std::snprintf(buf, sizeof buf,
                "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"none\" stroke=\"black\"/>\n"
                "<text x=\"%d\" y=\"%d\" text-anchor=\"middle\">APCER (attacks accepted)</text>\n"
                "<text x=\"16\" y=\"%d\" text-anchor=\"middle\" transform=\"rotate(-90 16 %d)\">BPCER (live "
                "refused)</text>\n",
                kMargin, kMargin, kSize, kSize, kMargin + kSize / 2, kMargin + kSize + 40, kMargin + kSize / 2,
                kMargin + kSize / 2);
  s += buf;
  for (std::size_t c = 0; c < curves.size(); ++c) {
    const char* colour = kColours[c % 4];
    s += "<polyline fill=\"none\" stroke-width=\"2\" stroke=\"";
    s += colour;
    s += "\" points=\"";
    // Points are joined in the order stored; y is flipped so a higher BPCER is drawn higher.
    for (const DetPoint& p : curves[c].points) {
      std::snprintf(buf, sizeof buf, "%.1f,%.1f ", kMargin + axis(p.apcer), kMargin + kSize - axis(p.bpcer));
      s += buf;
    }
    s += "\"/>\n";
    // Legend lines are stacked 16 px apart near the top right, each in its curve's colour.
    std::snprintf(buf, sizeof buf, "<text x=\"%d\" y=\"%d\" fill=\"%s\">", kMargin + kSize - 150,
                  kMargin + 20 + 16 * static_cast<int>(c), colour);
    s += buf + escapeXml(curves[c].name) + "</text>\n";
  }
  return s + "</svg>\n";
}

void plotPixel(imagefile::GreyImage& img, int x, int y, uint8_t grey) {
  // Pixels outside the image are dropped, so wide strokes at the edge cannot write out of range.
  if (x < 0 || y < 0 || x >= img.cols || y >= img.rows) return;
  img.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(img.cols) + static_cast<std::size_t>(x)] = grey;
}

void drawLine(imagefile::GreyImage& img, double x0, double y0, double x1, double y1, uint8_t grey, int width) {
  // One sample per pixel along the longer span, plus one, keeps samples at most a pixel apart:
  // from (0,0) to (3,1) steps is 4 and t runs 0, 0.25 … 1.
  const double steps = std::max(std::fabs(x1 - x0), std::fabs(y1 - y0)) + 1.0;
  for (int i = 0; i <= static_cast<int>(steps); ++i) {
    const double t = i / steps;
    const int x = static_cast<int>(std::lround(x0 + (x1 - x0) * t));
    const int y = static_cast<int>(std::lround(y0 + (y1 - y0) * t));
    // The brush is a width × width square extending right and down from each sample.
    for (int dy = 0; dy < width; ++dy) {
      for (int dx = 0; dx < width; ++dx) plotPixel(img, x + dx, y + dy, grey);
    }
  }
}

// The raster plot: frame and decade grid lines, curves in darkening greys.
imagefile::GreyImage rasterPlot(const std::vector<DetCurve>& curves) {
  imagefile::GreyImage img(kSide, kSide);
  std::fill(img.pixels.begin(), img.pixels.end(), uint8_t{255});
  for (int d = 0; d <= 3; ++d) {
    const double p = d * kSize / 3.0;
    drawLine(img, kMargin + p, kMargin, kMargin + p, kMargin + kSize, 200, 1);
    drawLine(img, kMargin, kMargin + kSize - p, kMargin + kSize, kMargin + kSize - p, 200, 1);
  }
  drawLine(img, kMargin, kMargin, kMargin + kSize, kMargin, 0, 1);
  drawLine(img, kMargin, kMargin + kSize, kMargin + kSize, kMargin + kSize, 0, 1);
  drawLine(img, kMargin, kMargin, kMargin, kMargin + kSize, 0, 1);
  drawLine(img, kMargin + kSize, kMargin, kMargin + kSize, kMargin + kSize, 0, 1);
  for (std::size_t c = 0; c < curves.size(); ++c) {
    // The first curve is black and all later curves share grey 110. With no legend, curves beyond
    // the second cannot be told apart.
    const auto grey = static_cast<uint8_t>(c == 0 ? 0 : 110);
    const auto& pts = curves[c].points;
    // A curve needs at least two points to draw anything.
    for (std::size_t i = 1; i < pts.size(); ++i) {
      drawLine(img, kMargin + axis(pts[i - 1].apcer), kMargin + kSize - axis(pts[i - 1].bpcer),
               kMargin + axis(pts[i].apcer), kMargin + kSize - axis(pts[i].bpcer), grey, 2);
    }
  }
  return img;
}

}  // namespace

bool detPlotFormatKnown(const std::string& path) {
  return endsWith(path, ".svg") || imagefile::imageFormatOf(path) != imagefile::ImageFormat::kUnknown;
}

bool writeDetPlot(const std::string& path, const std::vector<DetCurve>& curves, std::string& error) {
  // SVG is tested first. A failure in open, write or commit is reported as the same one-line
  // error.
  if (endsWith(path, ".svg")) {
    const std::string text = svgText(curves);
    base::AtomicFile file(path);
    if (!file.open() || std::fwrite(text.data(), 1, text.size(), file.stream()) != text.size() || !file.commit()) {
      error = "cannot write file " + path;
      return false;
    }
    return true;
  }
  // Checked again here for callers that skipped detPlotFormatKnown.
  if (imagefile::imageFormatOf(path) == imagefile::ImageFormat::kUnknown) {
    error = "plot file " + path + " must end in .svg, .png or .bmp";
    return false;
  }
  if (!imagefile::saveGreyImage(path, rasterPlot(curves))) {
    // The image writer reports its failure as the pending error, which is taken here as text.
    error = pendingErrorText();
    return false;
  }
  return true;
}

}  // namespace ridgekit::tools
