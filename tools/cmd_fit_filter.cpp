// `ridgekit fit-filter`: fits the first-stage filter's learned tables
// (histWeight, histDivisor, kernel3) by weighted least squares on synthetic
// ridge images, against their contrast-normalised ridge image (local mean
// removed, ridges dark), and prints them as the C++ table to keep in
// scoring/first_stage_tables.h together with the fit's error.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/error_registry.h"
#include "imagefile/grey_image.h"
#include "scoring/block_grid.h"
#include "scoring/block_segmentation.h"
#include "scoring/first_stage_filter.h"
#include "sim/impression.h"
#include "sim/ridge_pattern.h"
#include "sim/sim_random.h"
#include "sim/synth.h"
#include "tools/args.h"
#include "tools/command.h"

namespace ridgekit::tools {
namespace {

using scoring::BlockGrid;
using scoring::FirstStageCoefficients;

// 16 per-bin biases, then the kernel's corner, edge and centre weights: the
// first stage must not prefer any ridge direction (fingerprints have more
// ridges across than along the finger, which an unconstrained fit learns),
// so the kernel is kept symmetric under quarter turns and mirroring.
constexpr int kUnknowns = 19;
// Which of the three kernel weights each of the 9 taps takes (row-major).
constexpr int kTapWeight[9] = {0, 1, 0, 1, 2, 1, 0, 1, 0};
// Every histWeight is a multiple of 1/64 of a grey unit of bias per pixel:
// fine enough (a whole window's bias rounds by under 4 units of the unit's
// input) and small enough that hist x 256 x histWeight stays within 32 bits.
constexpr int32_t kDivisor = 64;
// Targets are kept off the squash's flat ends, where any input would do.
constexpr double kTargetLow = 20.0;
constexpr double kTargetHigh = 235.0;
// Gauss-Newton steps after the first, linear, fit: enough to settle.
constexpr int kGaussNewtonSteps = 6;

struct Sample {
  imagefile::GreyImage input;
  imagefile::GreyImage target;
  std::vector<uint8_t> mask;
};

// Varied synthetic ridge images: straight and circular ridges, periods,
// grey means, contrasts and noise as a sensor and a finger give them.
Sample makeSample(sim::PatternRandom& random) {
  sim::RidgePattern p;
  p.circular = random.range(0, 2) == 0;
  p.angle = random.range(0, 179);
  p.centreRow = random.range(100, 300);
  p.centreCol = random.range(60, 240);
  p.period = 6.5 + random.unit() * 6.0;
  p.mean = random.range(80, 170);
  p.contrast = random.range(25, 90);
  p.noise = random.range(2, 20);
  p.halfRows = random.range(120, 190);
  p.halfCols = random.range(90, 140);
  p.seed = random.next();
  Sample s{p.render(), p.idealRidges(), {}};
  const BlockGrid g = BlockGrid::forImage(p.rows, p.cols);
  s.mask.assign(static_cast<std::size_t>(g.cells()), 0);
  scoring::segmentBlocks(s.mask.data(), g.blockRows, g.blockCols, s.input.pixels.data(), p.rows, p.cols);
  return s;
}

// The contrast-normalised ridge image of a clean rendering: its 15 x 15
// local mean removed and divided by the local spread, ridges dark, 128 +- 110.
imagefile::GreyImage contrastNormalised(const imagefile::GreyImage& clean) {
  const int32_t rows = clean.rows;
  const int32_t cols = clean.cols;
  std::vector<double> sum(static_cast<std::size_t>((rows + 1) * (cols + 1)), 0.0);
  std::vector<double> sq(sum.size(), 0.0);
  const auto at = [cols](int32_t y, int32_t x) { return static_cast<std::size_t>(y * (cols + 1) + x); };
  for (int32_t y = 0; y < rows; ++y) {
    for (int32_t x = 0; x < cols; ++x) {
      const double v = clean.at(y, x);
      sum[at(y + 1, x + 1)] = v + sum[at(y, x + 1)] + sum[at(y + 1, x)] - sum[at(y, x)];
      sq[at(y + 1, x + 1)] = v * v + sq[at(y, x + 1)] + sq[at(y + 1, x)] - sq[at(y, x)];
    }
  }
  imagefile::GreyImage out(rows, cols);
  for (int32_t y = 0; y < rows; ++y) {
    for (int32_t x = 0; x < cols; ++x) {
      const int32_t y0 = y - 7 < 0 ? 0 : y - 7;
      const int32_t x0 = x - 7 < 0 ? 0 : x - 7;
      const int32_t y1 = y + 8 > rows ? rows : y + 8;
      const int32_t x1 = x + 8 > cols ? cols : x + 8;
      const double n = static_cast<double>((y1 - y0) * (x1 - x0));
      const double mean = (sum[at(y1, x1)] - sum[at(y0, x1)] - sum[at(y1, x0)] + sum[at(y0, x0)]) / n;
      const double meanSq = (sq[at(y1, x1)] - sq[at(y0, x1)] - sq[at(y1, x0)] + sq[at(y0, x0)]) / n;
      const double spread = std::sqrt(std::fmax(0.0, meanSq - mean * mean));
      const double t = std::fmax(-1.0, std::fmin(1.0, (clean.at(y, x) - mean) / (1.4 * spread + 1.0)));
      out.at(y, x) = static_cast<uint8_t>(std::lround(128.0 + 110.0 * t));
    }
  }
  return out;
}

// A synthetic live fingerprint, and as its target the contrast-normalised
// ridge image of the same finger and placement rendered clean (no noise,
// blur, pores, dryness, wetness or tone changes). Only blocks that are
// foreground both to the segmentation and in the ground truth are fitted.
Sample makeSyntheticSample(sim::PatternRandom& random) {
  const uint64_t seed = (static_cast<uint64_t>(random.next()) << 32) | random.next();
  const sim::Finger finger(sim::deriveSeed(seed, 0x66));
  sim::Random draw(sim::deriveSeed(seed, 0x73));
  const sim::Placement placement = sim::drawPlacement(draw);
  const sim::ImpressionStyle style = sim::drawStyle(sim::Material::kLive, draw);
  sim::ImpressionStyle cleanStyle = style;
  cleanStyle.noiseSigma = 0.0;
  cleanStyle.blurSigma = 0.0;
  cleanStyle.poreVisibility = 0.0;
  cleanStyle.roughness = 0.0;
  cleanStyle.dryness = 0.0;
  cleanStyle.wetness = 0.0;
  cleanStyle.ridgeTone = 0.0;
  Sample s;
  s.input = imagefile::GreyImage(sim::kSampleRows, sim::kSampleCols);
  imagefile::GreyImage clean(sim::kSampleRows, sim::kSampleCols);
  sim::GroundTruth truth;
  sim::renderImpression(finger, placement, style, sim::deriveSeed(seed, 0x69), s.input, &truth);
  sim::renderImpression(finger, placement, cleanStyle, sim::deriveSeed(seed, 0x69), clean);
  s.target = contrastNormalised(clean);
  const BlockGrid g = BlockGrid::forImage(s.input.rows, s.input.cols);
  s.mask.assign(static_cast<std::size_t>(g.cells()), 0);
  scoring::segmentBlocks(s.mask.data(), g.blockRows, g.blockCols, s.input.pixels.data(), s.input.rows, s.input.cols);
  for (std::size_t i = 0; i < s.mask.size() && i < truth.foreground.size(); ++i) {
    if (truth.foreground[i] == 0) s.mask[i] = 0;
  }
  return s;
}

// The unit's input s for a wanted output (the squash without its rounding),
// and the output's slope at s.
double inputFor(double out) {
  const double y = (2026.0 - 8.0 * out) * 2048.0 / 2044.0 - 1024.0;
  return 2048.0 * y / (1177.6 - std::fabs(y));
}
double outputOf(double s) { return (2026.0 - (1024.0 + 1177.6 * s / (std::fabs(s) + 2048.0)) * 2044.0 / 2048.0) / 8.0; }
double slopeAt(double s) {
  return 1177.6 * 2048.0 / ((std::fabs(s) + 2048.0) * (std::fabs(s) + 2048.0)) * 2044.0 / 2048.0 / 8.0;
}

struct Normal {
  std::vector<double> ata = std::vector<double>(kUnknowns * kUnknowns, 0.0);
  std::vector<double> atb = std::vector<double>(kUnknowns, 0.0);
  double weight = 0.0;
};

// Adds the window pixels of the sample's foreground blocks to the normal
// equations. Without `theta`, each pixel's wanted input s is the inverse of
// its target; with `theta` (the current fit), one Gauss-Newton step in the
// output's grey levels: the unit is linearised around its current input.
void accumulate(const Sample& s, Normal& n, const std::vector<double>* theta) {
  const int32_t rows = s.input.rows;
  const int32_t cols = s.input.cols;
  const BlockGrid g = BlockGrid::forImage(rows, cols);
  double x[kUnknowns];
  for (int32_t i = 0; i < g.centreRows; ++i) {
    for (int32_t j = 0; j < g.centreCols; ++j) {
      if (s.mask[static_cast<std::size_t>(i * g.blockCols + j)] == 0) continue;
      const int32_t r = BlockGrid::centreOf(i);
      const int32_t c = BlockGrid::centreOf(j);
      int32_t hist[16] = {};
      const int32_t hr = r < rows - 8 ? r : rows - 8;
      const int32_t hc = c < cols - 8 ? c : cols - 8;
      for (int32_t y = hr - 7; y <= hr + 7; ++y) {
        for (int32_t xx = hc - 7; xx <= hc + 7; ++xx) ++hist[s.input.at(y, xx) / 16];
      }
      // Every second pixel in both directions: plenty for 25 unknowns.
      for (int32_t y = r - 7; y <= r + 7 && y < rows; y += 2) {
        for (int32_t xx = c - 7; xx <= c + 7 && xx < cols; xx += 2) {
          const double t = std::fmin(kTargetHigh, std::fmax(kTargetLow, s.target.at(y, xx)));
          for (int b = 0; b < 16; ++b) x[b] = 256.0 * hist[b];
          x[16] = x[17] = x[18] = 0.0;
          int tap = 0;
          for (int32_t dy = -1; dy <= 1; ++dy) {
            for (int32_t dx = -1; dx <= 1; ++dx) {
              const int32_t yy = y + dy;
              const int32_t xk = xx + dx;
              x[16 + kTapWeight[tap++]] += yy < 0 || yy >= rows || xk < 0 || xk >= cols ? 128.0 : s.input.at(yy, xk);
            }
          }
          double sTarget = inputFor(t);
          double w = slopeAt(sTarget) * slopeAt(sTarget);
          if (theta != nullptr) {
            double f = 0.0;
            for (int a = 0; a < kUnknowns; ++a) f += x[a] * (*theta)[static_cast<std::size_t>(a)];
            const double current = f / 256.0 + 27045.0;
            const double slope = slopeAt(current);
            // The target's grey level is -slope per unit of s; the step is bounded
            // where the unit is flat.
            double step = (outputOf(current) - t) / slope;
            step = std::fmax(-4000.0, std::fmin(4000.0, step));
            sTarget = current + step;
            w = slope * slope;
          }
          const double rhs = (sTarget - 27045.0) * 256.0;
          for (int a = 0; a < kUnknowns; ++a) {
            n.atb[static_cast<std::size_t>(a)] += w * x[a] * rhs;
            for (int b = a; b < kUnknowns; ++b) n.ata[static_cast<std::size_t>(a * kUnknowns + b)] += w * x[a] * x[b];
          }
          n.weight += w;
        }
      }
    }
  }
}

// Solves the normal equations (Gaussian elimination with partial pivoting).
std::vector<double> solve(std::vector<double> a, std::vector<double> b) {
  const int n = kUnknowns;
  for (int col = 0; col < n; ++col) {
    int pivot = col;
    for (int r = col + 1; r < n; ++r) {
      if (std::fabs(a[static_cast<std::size_t>(r * n + col)]) > std::fabs(a[static_cast<std::size_t>(pivot * n + col)]))
        pivot = r;
    }
    for (int k = 0; k < n; ++k)
      std::swap(a[static_cast<std::size_t>(col * n + k)], a[static_cast<std::size_t>(pivot * n + k)]);
    std::swap(b[static_cast<std::size_t>(col)], b[static_cast<std::size_t>(pivot)]);
    const double d = a[static_cast<std::size_t>(col * n + col)];
    for (int r = col + 1; r < n; ++r) {
      const double f = a[static_cast<std::size_t>(r * n + col)] / d;
      for (int k = col; k < n; ++k)
        a[static_cast<std::size_t>(r * n + k)] -= f * a[static_cast<std::size_t>(col * n + k)];
      b[static_cast<std::size_t>(r)] -= f * b[static_cast<std::size_t>(col)];
    }
  }
  std::vector<double> x(static_cast<std::size_t>(n), 0.0);
  for (int r = n - 1; r >= 0; --r) {
    double sum = b[static_cast<std::size_t>(r)];
    for (int k = r + 1; k < n; ++k) sum -= a[static_cast<std::size_t>(r * n + k)] * x[static_cast<std::size_t>(k)];
    x[static_cast<std::size_t>(r)] = sum / a[static_cast<std::size_t>(r * n + r)];
  }
  return x;
}

struct FitError {
  double rms = 0.0;          // grey levels, filter output against the target
  double correlation = 0.0;  // of output and target
};

// Runs the integer filter with `k` and compares it with the targets on the
// foreground windows.
FitError evaluate(const std::vector<Sample>& samples, const FirstStageCoefficients& k) {
  double sq = 0.0, so = 0.0, st = 0.0, soo = 0.0, stt = 0.0, sot = 0.0;
  double n = 0.0;
  for (const Sample& s : samples) {
    const int32_t rows = s.input.rows;
    const int32_t cols = s.input.cols;
    const BlockGrid g = BlockGrid::forImage(rows, cols);
    std::vector<uint8_t> out(s.input.pixels.size());
    scoring::firstStageFilter(out.data(), s.input.pixels.data(), s.mask.data(), rows, cols, g.blockCols, k);
    for (int32_t y = 1; y < rows - 1; ++y) {
      for (int32_t x = 1; x < cols - 1; ++x) {
        if (s.mask[static_cast<std::size_t>(BlockGrid::blockOf(y) * g.blockCols + BlockGrid::blockOf(x))] == 0)
          continue;
        const double o = out[static_cast<std::size_t>(y * cols + x)];
        const double t = s.target.at(y, x);
        sq += (o - t) * (o - t);
        so += o;
        st += t;
        soo += o * o;
        stt += t * t;
        sot += o * t;
        n += 1.0;
      }
    }
  }
  FitError e;
  if (n == 0.0) return e;
  e.rms = std::sqrt(sq / n);
  const double cov = sot / n - (so / n) * (st / n);
  const double vo = soo / n - (so / n) * (so / n);
  const double vt = stt / n - (st / n) * (st / n);
  e.correlation = vo > 0.0 && vt > 0.0 ? cov / std::sqrt(vo * vt) : 0.0;
  return e;
}

void printTable(const FirstStageCoefficients& k) {
  std::printf("inline constexpr FirstStageCoefficients kFirstStage = {\n    {");
  for (int i = 0; i < 16; ++i) std::printf("%s%d", i > 0 ? ", " : "", static_cast<int>(k.histWeight[i]));
  std::printf("},\n    {");
  for (int i = 0; i < 16; ++i) std::printf("%s%d", i > 0 ? ", " : "", static_cast<int>(k.histDivisor[i]));
  std::printf("},\n    {");
  for (int i = 0; i < 9; ++i) std::printf("%s%d", i > 0 ? ", " : "", static_cast<int>(k.kernel3[i]));
  std::printf("},\n};\n");
}

int runFit(const std::vector<std::string>& argv) {
  Args args(argv, {"--images", "--seed", "--smooth", "--source"}, {});
  const std::string source = args.value("--source").value_or("synthetic");
  if (source != "synthetic" && source != "patterns") return fail("fit-filter: --source must be synthetic or patterns");
  const int64_t images = args.integer("--images", 60, 2, 10000);
  const int64_t seed = args.integer("--seed", 1, 1, 4294967295LL);
  const int64_t smooth = args.integer("--smooth", 100, 0, 1000000);
  if (!args.ok()) return fail("fit-filter: " + args.error());
  if (!args.positional().empty())
    return fail("fit-filter: takes no IMAGE arguments (run 'ridgekit fit-filter --help')");

  sim::PatternRandom random(static_cast<uint32_t>(seed));
  std::vector<Sample> train;
  std::vector<Sample> held;
  for (int64_t i = 0; i < images; ++i) {
    Sample s = source == "synthetic" ? makeSyntheticSample(random) : makeSample(random);
    if (base::currentError() != 0) return fail("fit-filter: " + pendingErrorText());
    (i % 4 == 3 ? held : train).push_back(std::move(s));  // every fourth image only checks the fit
  }
  std::vector<double> theta;
  for (int pass = 0; pass <= kGaussNewtonSteps; ++pass) {
    std::fprintf(stderr, "fit-filter: pass %d/%d\n", pass + 1, kGaussNewtonSteps + 1);
    Normal normal;
    for (const Sample& s : train) accumulate(s, normal, pass == 0 ? nullptr : &theta);
    if (normal.weight == 0.0) return fail("fit-filter: no foreground in the training images");
    for (int a = 0; a < kUnknowns; ++a) {
      for (int b = 0; b < a; ++b) {
        normal.ata[static_cast<std::size_t>(a * kUnknowns + b)] =
            normal.ata[static_cast<std::size_t>(b * kUnknowns + a)];
      }
    }

    // Bins that few pixels reach are pulled toward their neighbours' line:
    // a penalty on the second difference of the per-bin biases.
    const double lambda = static_cast<double>(smooth) * normal.weight * 256.0 * 256.0;
    for (int b = 1; b < 15; ++b) {
      const int idx[3] = {b - 1, b, b + 1};
      const double coef[3] = {1.0, -2.0, 1.0};
      for (int u = 0; u < 3; ++u) {
        for (int v = 0; v < 3; ++v)
          normal.ata[static_cast<std::size_t>(idx[u] * kUnknowns + idx[v])] += lambda * coef[u] * coef[v];
      }
    }
    theta = solve(normal.ata, normal.atb);
  }
  const std::vector<double>& x = theta;

  FirstStageCoefficients k{};
  for (int b = 0; b < 16; ++b) {
    k.histWeight[b] = static_cast<int32_t>(std::lround(x[static_cast<std::size_t>(b)] * kDivisor));
    k.histDivisor[b] = kDivisor;
  }
  for (int j = 0; j < 9; ++j)
    k.kernel3[j] = static_cast<int32_t>(std::lround(x[static_cast<std::size_t>(16 + kTapWeight[j])]));

  const FitError before = evaluate(held, scoring::kFirstStage);
  const FitError after = evaluate(held, k);
  if (base::currentError() != 0) return fail("fit-filter: " + pendingErrorText());
  printTable(k);
  std::printf("// fit on %lld %s images, checked on %zu held-out images (seed %lld, smoothing %lld):\n",
              static_cast<long long>(images) - static_cast<long long>(held.size()), source.c_str(), held.size(),
              static_cast<long long>(seed), static_cast<long long>(smooth));
  std::printf("// rms error %.2f grey levels, correlation %.4f (tables in use: %.2f, %.4f)\n", after.rms,
              after.correlation, before.rms, before.correlation);
  return 0;
}

const CommandRegistration kFitFilter({
    "fit-filter",
    "fit the first-stage filter's learned tables on synthetic ridge images",
    "usage: ridgekit fit-filter [--images N] [--seed S] [--smooth L] [--source synthetic|patterns]\n"
    "\n"
    "Renders N synthetic ridge images (default 60), fits the per-bin biases\n"
    "and the 3 x 3 kernel of the first-stage filter by weighted least squares\n"
    "so that its output matches each image's contrast-normalised ridge image\n"
    "(ridges dark), rounds them to integers and prints the table for\n"
    "scoring/first_stage_tables.h, with the error on every fourth image,\n"
    "which is kept out of the fit. Same N and S give the same tables.\n"
    "\n"
    "options:\n"
    "  --images N  number of images (default 60)\n"
    "  --seed S    seed of the image generator (default 1)\n"
    "  --smooth L  weight of the smoothness penalty on the bin biases (default 100)\n"
    "  --source K  synthetic: synthetic live fingerprints, the target their clean\n"
    "              rendering (default); patterns: simple sinusoidal ridge patterns\n",
    runFit,
});

}  // namespace
}  // namespace ridgekit::tools
