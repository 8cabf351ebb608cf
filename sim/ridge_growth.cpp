#include "sim/ridge_growth.h"

#include <cmath>
#include <cstddef>
#include <memory>

#include "sim/sim_math.h"

namespace ridgekit::sim {
namespace {

// Kernel bank: 48 directions (3.75 degree steps, finer than the filter's own
// angular spread) by 9 periods (8 to 12 pixels in half-pixel steps).
constexpr int kAngles = 48;
constexpr int kPeriods = 9;
constexpr double kPeriodStep = 0.5;
// Envelope widths as fractions of the period: across the ridges about half a
// period selects one frequency band; along them a little more joins ridge pieces.
constexpr double kAcrossSigma = 0.42;
constexpr double kAlongSigma = 0.55;
// The kernel reaches 1.8 envelope widths; beyond that the weights are below 20%.
constexpr double kReach = 1.8;
constexpr int kMaxRadius = 7;
constexpr int kPad = kMaxRadius;

struct Kernel {
  int radius = 0;
  int stride = 0;  // row length rounded up to a multiple of 4 (zero taps at the end)
  std::vector<float> taps;
};

struct KernelBank {
  Kernel kernels[kAngles][kPeriods];
};

Kernel makeKernel(double angle, double periodPixels, double step) {
  const double period = periodPixels / step;
  const double su = kAcrossSigma * period;
  const double sv = kAlongSigma * period;
  Kernel k;
  k.radius = static_cast<int>(std::ceil(kReach * (su > sv ? su : sv)));
  if (k.radius > kMaxRadius) k.radius = kMaxRadius;
  const int side = 2 * k.radius + 1;
  k.stride = (side + 3) / 4 * 4;
  const double c = simCos(angle);
  const double s = simSin(angle);
  std::vector<double> env(static_cast<std::size_t>(side * side));
  std::vector<double> wave(env.size());
  double envSum = 0.0;
  double waveSum = 0.0;
  for (int dy = -k.radius; dy <= k.radius; ++dy) {
    for (int dx = -k.radius; dx <= k.radius; ++dx) {
      const double u = -dx * s + dy * c;  // across the ridges
      const double v = dx * c + dy * s;   // along the ridges
      const double e = simExp(-0.5 * (u * u / (su * su) + v * v / (sv * sv)));
      const std::size_t i = static_cast<std::size_t>(dy + k.radius) * static_cast<std::size_t>(side) +
                            static_cast<std::size_t>(dx + k.radius);
      env[i] = e;
      wave[i] = e * simCos(2.0 * kPi * u / period);
      envSum += e;
      waveSum += wave[i];
    }
  }
  // Remove the mean so that flat regions give no response, then scale so that
  // a matched cosine of amplitude 1 gives a response of 1 at its crest.
  double gain = 0.0;
  for (int dy = -k.radius; dy <= k.radius; ++dy) {
    for (int dx = -k.radius; dx <= k.radius; ++dx) {
      const std::size_t i = static_cast<std::size_t>(dy + k.radius) * static_cast<std::size_t>(side) +
                            static_cast<std::size_t>(dx + k.radius);
      wave[i] -= env[i] * (waveSum / envSum);
      const double u = -dx * s + dy * c;
      gain += wave[i] * simCos(2.0 * kPi * u / period);
    }
  }
  k.taps.assign(static_cast<std::size_t>(side) * static_cast<std::size_t>(k.stride), 0.0F);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      k.taps[static_cast<std::size_t>(y) * static_cast<std::size_t>(k.stride) + static_cast<std::size_t>(x)] =
          static_cast<float>(
              wave[static_cast<std::size_t>(y) * static_cast<std::size_t>(side) + static_cast<std::size_t>(x)] / gain);
    }
  }
  return k;
}

const KernelBank& kernelBank() {
  static const std::unique_ptr<KernelBank> bank = [] {
    auto b = std::make_unique<KernelBank>();
    for (int a = 0; a < kAngles; ++a) {
      for (int p = 0; p < kPeriods; ++p) {
        b->kernels[a][p] = makeKernel(kPi * a / kAngles, 8.0 + kPeriodStep * p, 2.0);
      }
    }
    return b;
  }();
  return *bank;
}

// One kernel applied at one lattice point of the padded field. Four partial
// sums in a fixed order: the same bits on every machine, and fast.
float applyKernel(const Kernel& k, const float* centre, std::ptrdiff_t paddedWidth) {
  float acc[4] = {0.0F, 0.0F, 0.0F, 0.0F};
  const int side = 2 * k.radius + 1;
  const float* tap = k.taps.data();
  const float* row = centre - k.radius * paddedWidth - k.radius;
  for (int y = 0; y < side; ++y, row += paddedWidth, tap += k.stride) {
    for (int x = 0; x < k.stride; x += 4) {
      acc[0] += tap[x] * row[x];
      acc[1] += tap[x + 1] * row[x + 1];
      acc[2] += tap[x + 2] * row[x + 2];
      acc[3] += tap[x + 3] * row[x + 3];
    }
  }
  return (acc[0] + acc[1]) + (acc[2] + acc[3]);
}

double catmullRom(double p0, double p1, double p2, double p3, double t) {
  return p1 + 0.5 * t * (p2 - p0 + t * (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3 + t * (3.0 * (p1 - p2) + p3 - p0)));
}

}  // namespace

double RidgeField::at(double x, double y) const {
  const double gx = (x - x0) / step;
  const double gy = (y - y0) / step;
  if (!(gx >= 1.0 && gy >= 1.0 && gx < width - 2.0 && gy < height - 2.0)) return 0.0;
  const int32_t ix = static_cast<int32_t>(gx);
  const int32_t iy = static_cast<int32_t>(gy);
  const double fx = gx - ix;
  const double fy = gy - iy;
  double rows[4];
  for (int r = 0; r < 4; ++r) {
    const float* p = &values[static_cast<std::size_t>(iy - 1 + r) * static_cast<std::size_t>(width) +
                             static_cast<std::size_t>(ix - 1)];
    rows[r] = catmullRom(static_cast<double>(p[0]), static_cast<double>(p[1]), static_cast<double>(p[2]),
                         static_cast<double>(p[3]), fx);
  }
  return catmullRom(rows[0], rows[1], rows[2], rows[3], fy);
}

RidgeField growRidges(const FingerPattern& pattern, Random& random, double halfWidth, double halfHeight, int passes) {
  const KernelBank& bank = kernelBank();
  RidgeField field;
  field.step = 2.0;
  field.width = static_cast<int32_t>(std::ceil(2.0 * halfWidth / field.step)) + 1;
  field.height = static_cast<int32_t>(std::ceil(2.0 * halfHeight / field.step)) + 1;
  field.x0 = -halfWidth;
  field.y0 = -halfHeight;
  const std::size_t w = static_cast<std::size_t>(field.width);
  const std::size_t h = static_cast<std::size_t>(field.height);

  // Kernel of every lattice point, from the flow and period there.
  std::vector<const Kernel*> kernelAt(w * h);
  for (std::size_t r = 0; r < h; ++r) {
    for (std::size_t c = 0; c < w; ++c) {
      const double x = field.x0 + static_cast<double>(c) * field.step;
      const double y = field.y0 + static_cast<double>(r) * field.step;
      int a = static_cast<int>(std::floor(pattern.ridgeAngle(x, y) / kPi * kAngles + 0.5));
      if (a >= kAngles) a -= kAngles;
      int p = static_cast<int>(std::floor((pattern.ridgePeriod(x, y) - 8.0) / kPeriodStep + 0.5));
      p = p < 0 ? 0 : (p >= kPeriods ? kPeriods - 1 : p);
      kernelAt[r * w + c] = &bank.kernels[a][p];
    }
  }

  const std::size_t pw = w + 2 * kPad;
  const std::size_t ph = h + 2 * kPad;
  std::vector<float> padded(pw * ph, 0.0F);
  for (std::size_t r = 0; r < h; ++r) {
    for (std::size_t c = 0; c < w; ++c)
      padded[(r + kPad) * pw + c + kPad] = static_cast<float>(random.uniform(-1.0, 1.0));
  }
  std::vector<float> response(w * h);
  for (int pass = 0; pass < passes; ++pass) {
    double sumSquares = 0.0;
    for (std::size_t r = 0; r < h; ++r) {
      const float* centreRow = &padded[(r + kPad) * pw + kPad];
      for (std::size_t c = 0; c < w; ++c) {
        const float v = applyKernel(*kernelAt[r * w + c], centreRow + c, static_cast<std::ptrdiff_t>(pw));
        response[r * w + c] = v;
        sumSquares += static_cast<double>(v) * static_cast<double>(v);
      }
    }
    const bool last = pass == passes - 1;
    // Clipped passes push the field toward +-1 (ridge or valley); scaling by
    // the overall level keeps the first passes, whose response to white noise
    // is weak, from fading. The last pass stays linear so that ridge centres
    // keep a crest (where pores go) and edges a slope (where roughness acts).
    const double rms = std::sqrt(sumSquares / static_cast<double>(w * h));
    const float scale = rms > 0.0 ? static_cast<float>((last ? 0.85 : 1.1) / rms) : 0.0F;
    for (std::size_t r = 0; r < h; ++r) {
      for (std::size_t c = 0; c < w; ++c) {
        float v = response[r * w + c] * scale;
        if (!last) v = v > 1.0F ? 1.0F : (v < -1.0F ? -1.0F : v);
        padded[(r + kPad) * pw + c + kPad] = v;
      }
    }
  }
  field.values.resize(w * h);
  for (std::size_t r = 0; r < h; ++r) {
    for (std::size_t c = 0; c < w; ++c) field.values[r * w + c] = padded[(r + kPad) * pw + c + kPad];
  }
  return field;
}

}  // namespace ridgekit::sim
