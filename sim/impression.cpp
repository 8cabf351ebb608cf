#include "sim/impression.h"

#include <cmath>
#include <cstddef>

#include "sim/sim_math.h"
#include "sim/value_noise.h"

namespace ridgekit::sim {
namespace {

double clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

double smoothstep(double v) {
  v = clamp01(v);
  return v * v * (3.0 - 2.0 * v);
}

// Separable Gaussian blur of a float image, edges repeated.
void blur(std::vector<float>& img, int32_t rows, int32_t cols, double sigma) {
  if (sigma <= 0.05) return;
  const int radius = static_cast<int>(std::ceil(2.5 * sigma));
  std::vector<float> k(static_cast<std::size_t>(2 * radius + 1));
  double sum = 0.0;
  for (int i = -radius; i <= radius; ++i) sum += simExp(-0.5 * i * i / (sigma * sigma));
  for (int i = -radius; i <= radius; ++i) {
    k[static_cast<std::size_t>(i) + static_cast<std::size_t>(radius)] =
        static_cast<float>(simExp(-0.5 * i * i / (sigma * sigma)) / sum);
  }
  std::vector<float> tmp(img.size());
  const auto index = [cols](int32_t r, int32_t c) {
    return static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(c);
  };
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < cols; ++c) {
      float acc = 0.0F;
      for (int i = -radius; i <= radius; ++i) {
        int32_t cc = c + i;
        cc = cc < 0 ? 0 : (cc >= cols ? cols - 1 : cc);
        acc += k[static_cast<std::size_t>(i) + static_cast<std::size_t>(radius)] * img[index(r, cc)];
      }
      tmp[index(r, c)] = acc;
    }
  }
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < cols; ++c) {
      float acc = 0.0F;
      for (int i = -radius; i <= radius; ++i) {
        int32_t rr = r + i;
        rr = rr < 0 ? 0 : (rr >= rows ? rows - 1 : rr);
        acc += k[static_cast<std::size_t>(i) + static_cast<std::size_t>(radius)] * tmp[index(rr, c)];
      }
      img[index(r, c)] = acc;
    }
  }
}

// Maps between finger and image coordinates for one placement.
struct Frame {
  double cx, cy;  // image point of the finger's centre
  double cosR, sinR;
  double scale;  // pressing harder flattens and widens the print a little

  Frame(const Placement& p, int32_t rows, int32_t cols) {
    cx = cols / 2.0 + p.offsetX;
    cy = rows / 2.0 + p.offsetY;
    const double a = p.rotationDegrees * kPi / 180.0;
    cosR = simCos(a);
    sinR = simSin(a);
    scale = (1.0 + 0.06 * (clamp01(p.pressure) - 0.5)) * (p.scale > 0.0 ? p.scale : 1.0);
  }
  void toFinger(double x, double y, double* fx, double* fy) const {
    const double dx = (x - cx) / scale;
    const double dy = (y - cy) / scale;
    *fx = cosR * dx + sinR * dy;
    *fy = -sinR * dx + cosR * dy;
  }
  void toImage(double fx, double fy, double* x, double* y) const {
    *x = cx + scale * (cosR * fx - sinR * fy);
    *y = cy + scale * (sinR * fx + cosR * fy);
  }
};

struct Range {
  double lo;
  double hi;
};

// Ranges of the skin (or replica surface) values every material draws, in this order.
struct SkinRanges {
  Range valleyDrop;  // valley grey below the background
  Range ridge;
  Range threshold;
  Range edgeWidth;
  Range roughness;
  Range dryness;
  Range wetness;
  Range ridgeTone;
};

void drawSkin(ImpressionStyle& s, Random& random, const SkinRanges& r) {
  s.valley = s.background - random.uniform(r.valleyDrop.lo, r.valleyDrop.hi);
  s.ridge = random.uniform(r.ridge.lo, r.ridge.hi);
  s.threshold = random.uniform(r.threshold.lo, r.threshold.hi);
  s.edgeWidth = random.uniform(r.edgeWidth.lo, r.edgeWidth.hi);
  s.roughness = random.uniform(r.roughness.lo, r.roughness.hi);
  s.dryness = random.uniform(r.dryness.lo, r.dryness.hi);
  s.wetness = random.uniform(r.wetness.lo, r.wetness.hi);
  s.ridgeTone = random.uniform(r.ridgeTone.lo, r.ridgeTone.hi);
}

}  // namespace

const char* materialName(Material material) {
  switch (material) {
    case Material::kLive:
      return "live";
    case Material::kGlossy:
      return "glossy";
    case Material::kCast:
      return "cast";
    case Material::kPrinted:
      return "printed";
  }
  return "live";
}

bool isLive(Material material) { return material == Material::kLive; }

ImpressionStyle drawStyle(Material material, Random& random) {
  // Ranges of the materials overlap on purpose: no single grey level, blur or
  // contrast separates live fingers from replicas.
  ImpressionStyle s;
  s.material = material;
  s.background = random.uniform(212.0, 246.0);
  // Contact of a fingertip on the glass: about 9 to 12 by 13 to 17 mm, which
  // leaves background around it in a 300 x 400 capture.
  s.contactWidth = random.uniform(88.0, 112.0);
  s.contactHeight = random.uniform(122.0, 152.0);
  s.contactEdge = random.uniform(6.0, 14.0);
  s.contactIrregularity = random.uniform(0.03, 0.09);
  s.noiseSigma = random.uniform(1.5, 4.0);
  switch (material) {
    case Material::kLive:
      drawSkin(s, random,
               {.valleyDrop = {10.0, 40.0},
                .ridge = {35.0, 105.0},
                .threshold = {-0.2, 0.15},
                .edgeWidth = {0.25, 0.45},
                .roughness = {0.15, 0.35},
                .dryness = {0.0, 0.6},
                .wetness = {0.0, 0.5},
                .ridgeTone = {0.05, 0.25}});
      s.poreVisibility = random.uniform(0.55, 0.95);
      s.poreContrast = random.uniform(0.55, 0.95);
      s.poreScale = random.uniform(0.9, 1.2);
      s.blurSigma = random.uniform(0.45, 0.85);
      break;
    case Material::kGlossy:
      drawSkin(s, random,
               {.valleyDrop = {5.0, 30.0},
                .ridge = {25.0, 95.0},
                .threshold = {-0.15, 0.15},
                .edgeWidth = {0.15, 0.32},
                .roughness = {0.03, 0.12},
                .dryness = {0.0, 0.2},
                .wetness = {0.0, 0.4},
                .ridgeTone = {0.0, 0.1}});
      // Moulding fills most pores and smears the rest into wide, faint dents.
      s.poreVisibility = random.uniform(0.0, 0.45);
      s.poreContrast = random.uniform(0.15, 0.35);
      s.poreScale = random.uniform(1.8, 2.6);
      s.blurSigma = random.uniform(0.7, 1.3);
      s.gloss = random.uniform(8.0, 28.0);
      break;
    case Material::kCast:
      drawSkin(s, random,
               {.valleyDrop = {15.0, 50.0},
                .ridge = {55.0, 130.0},
                .threshold = {-0.15, 0.2},
                .edgeWidth = {0.25, 0.5},
                .roughness = {0.1, 0.3},
                .dryness = {0.0, 0.3},
                .wetness = {0.0, 0.3},
                .ridgeTone = {0.05, 0.2}});
      s.poreVisibility = 0.0;
      s.blurSigma = random.uniform(0.55, 1.1);
      s.bubbleDensity = random.uniform(2.0, 6.0);
      s.clump = random.uniform(0.3, 0.6);
      break;
    case Material::kPrinted:
      s.background = random.uniform(170.0, 222.0);
      drawSkin(s, random,
               {.valleyDrop = {8.0, 40.0},
                .ridge = {50.0, 125.0},
                .threshold = {-0.2, 0.2},
                .edgeWidth = {0.35, 0.6},
                .roughness = {0.2, 0.45},
                .dryness = {0.0, 0.4},
                .wetness = {0.0, 0.3},
                .ridgeTone = {0.05, 0.3}});
      s.poreVisibility = 0.0;
      s.blurSigma = random.uniform(0.4, 0.9);
      s.grain = random.uniform(6.0, 22.0);
      if (random.chance(0.6)) {
        s.periodicAmplitude = random.uniform(4.0, 14.0);
        s.periodicPeriod = random.uniform(2.5, 4.5);
        s.periodicAngle = random.uniform(0.0, kPi);
      }
      break;
  }
  return s;
}

void renderImpression(const Finger& finger, const Placement& placement, const ImpressionStyle& style, uint64_t seed,
                      imagefile::GreyImage& image, GroundTruth* truth) {
  const int32_t rows = image.rows > 0 && image.cols > 0 ? image.rows : 0;
  const int32_t cols = rows > 0 ? image.cols : 0;
  image.rows = rows;
  image.cols = cols;
  const std::size_t count = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
  image.pixels.assign(count, 0);
  Random random(deriveSeed(seed, 0x696D7072ULL));
  const Frame frame(placement, rows, cols);
  const double pressure = clamp01(placement.pressure);

  // Impression fields live in finger coordinates, so they move with the finger.
  const double hw = Finger::kHalfWidth;
  const double hh = Finger::kHalfHeight;
  const ValueNoise contactNoise(random, -hw, -hh, 2 * hw, 2 * hh, 40.0);
  const ValueNoise moisture(random, -hw, -hh, 2 * hw, 2 * hh, 45.0);
  // Two break fields, one read on axes turned by about 37 degrees, so that their
  // sum has no grid-aligned edges.
  const ValueNoise breaks(random, -hw, -hh, 2 * hw, 2 * hh, 6.0);
  const ValueNoise breaksTurned(random, -1.5 * hh, -1.5 * hh, 3.0 * hh, 3.0 * hh, 4.5);
  const ValueNoise rough(random, -hw, -hh, 2 * hw, 2 * hh, 2.5);
  const ValueNoise tone(random, -hw, -hh, 2 * hw, 2 * hh, 18.0);
  const ValueNoise clumps(random, -hw, -hh, 2 * hw, 2 * hh, 7.0);
  const ValueNoise gloss(random, -hw, -hh, 2 * hw, 2 * hh, 60.0);

  // Contact ellipse: more pressure, more contact.
  const double pressureGrowth = 0.85 + 0.3 * pressure;
  const double semiA = style.contactWidth * pressureGrowth;
  const double semiB = style.contactHeight * pressureGrowth;
  const double edge = style.contactEdge / (semiA < semiB ? semiA : semiB);
  // Harder pressure widens ridges; the moisture field widens or thins them locally.
  const double baseThreshold = style.threshold - 0.3 * (pressure - 0.5);

  // Pores are drawn into a brightening map in image coordinates.
  std::vector<float> spots(count, 0.0F);
  const auto splat = [&](double x, double y, double sigma, double amount) {
    const int reach = static_cast<int>(std::ceil(3.0 * sigma));
    const int32_t r0 = static_cast<int32_t>(std::floor(y)) - reach;
    const int32_t c0 = static_cast<int32_t>(std::floor(x)) - reach;
    for (int32_t r = r0; r <= r0 + 2 * reach + 1; ++r) {
      if (r < 0 || r >= rows) continue;
      for (int32_t c = c0; c <= c0 + 2 * reach + 1; ++c) {
        if (c < 0 || c >= cols) continue;
        const double dx = c - x;
        const double dy = r - y;
        const double v = amount * simExp(-0.5 * (dx * dx + dy * dy) / (sigma * sigma));
        float& s = spots[static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(c)];
        if (v > static_cast<double>(s)) s = static_cast<float>(v);
      }
    }
  };
  // Air bubbles: round pits with a soft rim, brighter than the valleys.
  std::vector<float> bubbleMap;
  const auto disc = [&](double x, double y, double radius, double amount) {
    const int32_t r0 = static_cast<int32_t>(std::floor(y - radius)) - 1;
    const int32_t c0 = static_cast<int32_t>(std::floor(x - radius)) - 1;
    const int32_t side = static_cast<int32_t>(std::ceil(2.0 * radius)) + 3;
    for (int32_t r = r0; r <= r0 + side; ++r) {
      if (r < 0 || r >= rows) continue;
      for (int32_t c = c0; c <= c0 + side; ++c) {
        if (c < 0 || c >= cols) continue;
        const double d = std::sqrt((c - x) * (c - x) + (r - y) * (r - y));
        const double v = amount * smoothstep(radius - d + 0.5);
        float& b =
            bubbleMap[static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(c)];
        if (v > static_cast<double>(b)) b = static_cast<float>(v);
      }
    }
  };
  std::vector<ImagePore> drawnPores;
  if (style.poreVisibility > 0.0) {
    for (const Pore& pore : finger.pores()) {
      // Each impression shows its own subset: pores open and close, and some fill with sweat.
      const bool shown = random.uniform() < style.poreVisibility;
      const double jitter = random.uniform(0.8, 1.2);
      if (!shown) continue;
      double x = 0.0;
      double y = 0.0;
      frame.toImage(pore.x, pore.y, &x, &y);
      if (x < -4.0 || y < -4.0 || x > cols + 4.0 || y > rows + 4.0) continue;
      ImagePore p;
      p.x = x;
      p.y = y;
      p.radius = pore.radius * style.poreScale * frame.scale;
      p.strength = clamp01(pore.strength * style.poreContrast * jitter);
      splat(x, y, 0.75 * p.radius, p.strength);
      drawnPores.push_back(p);
    }
  }

  const bool hasBubbles = style.bubbleDensity > 0.0;
  if (hasBubbles) {
    bubbleMap.assign(count, 0.0F);
    const double area = kPi * semiA * semiB * frame.scale * frame.scale;
    const int bubbles = static_cast<int>(style.bubbleDensity * area / 10000.0);
    for (int i = 0; i < bubbles; ++i) {
      const double fx = random.uniform(-semiA, semiA);
      const double fy = random.uniform(-semiB, semiB);
      double x = 0.0;
      double y = 0.0;
      frame.toImage(fx, fy, &x, &y);
      disc(x, y, random.uniform(2.0, 5.0) * frame.scale, random.uniform(0.8, 1.0));
    }
  }

  std::vector<float> grey(count);
  std::vector<float> contactMap(count);
  std::vector<float> darkMap(count);
  const double periodicCos = simCos(style.periodicAngle);
  const double periodicSin = simSin(style.periodicAngle);
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < cols; ++c) {
      const std::size_t i = static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(c);
      double fx = 0.0;
      double fy = 0.0;
      frame.toFinger(c, r, &fx, &fy);
      const double ex = fx / semiA;
      const double ey = fy / semiB;
      const double rho = std::sqrt(ex * ex + ey * ey) + style.contactIrregularity * contactNoise.at(fx, fy);
      const double contact = rho > 1.0 + edge ? 0.0 : smoothstep((1.0 + edge - rho) / (2.0 * edge));
      contactMap[i] = static_cast<float>(contact);
      double value = style.background;
      double dark = 0.0;
      if (contact > 0.0) {
        const double m = moisture.at(fx, fy);
        double t = baseThreshold + style.roughness * rough.at(fx, fy);
        if (m > 0.0) t -= 0.7 * style.wetness * m;
        if (m < 0.0) t -= 0.5 * style.dryness * m;
        dark = smoothstep((finger.ridgeValue(fx, fy) - t) / style.edgeWidth + 0.5);
        if (m < 0.0 && style.dryness > 0.0) {
          // Dry skin: ridges break up where the fine noise dips.
          const double cut = -m * style.dryness;
          const double b = 0.6 * breaks.at(fx, fy) + 0.6 * breaksTurned.at(0.8 * fx - 0.6 * fy, 0.6 * fx + 0.8 * fy);
          dark *= smoothstep((b + 1.0 - 1.6 * cut) * 3.0);
        }
        dark *= 1.0 - style.ridgeTone * (0.5 + 0.5 * tone.at(fx, fy));
        if (style.clump > 0.0) dark *= 1.0 - style.clump * clamp01(clumps.at(fx, fy) + 0.2);
        darkMap[i] = static_cast<float>(dark);
        double inContact = style.valley + (style.ridge - style.valley) * dark;
        if (style.gloss > 0.0) {
          const double g = clamp01(gloss.at(fx, fy));
          inContact += style.gloss * g * g;
        }
        if (style.periodicAmplitude > 0.0) {
          const double phase = 2.0 * kPi * (c * periodicCos + r * periodicSin) / style.periodicPeriod;
          inContact += style.periodicAmplitude * simCos(phase);
        }
        if (style.grain > 0.0) inContact += style.grain * random.normal() * 0.5;
        // Pores lift a ridge's grey toward the valley level; bubbles lift
        // anything a little above it.
        const double lift = static_cast<double>(spots[i]);
        if (lift > 0.0) inContact += (style.valley - inContact) * lift * dark;
        if (hasBubbles) {
          const double b = static_cast<double>(bubbleMap[i]);
          if (b > 0.0) inContact += (style.valley + 12.0 - inContact) * b;
        }
        value = style.background + (inContact - style.background) * contact;
      }
      grey[i] = static_cast<float>(value);
    }
  }
  blur(grey, rows, cols, style.blurSigma);
  for (std::size_t i = 0; i < count; ++i) {
    const double v = static_cast<double>(grey[i]) + style.noiseSigma * random.normal();
    const double q = std::floor(v + 0.5);
    image.pixels[i] = static_cast<uint8_t>(q < 0.0 ? 0.0 : (q > 255.0 ? 255.0 : q));
  }

  if (truth == nullptr) return;
  GroundTruth& t = *truth;
  t = GroundTruth();
  t.rows = rows;
  t.cols = cols;
  t.blockRows = (rows + GroundTruth::kBlockSize - 1) / GroundTruth::kBlockSize;
  t.blockCols = (cols + GroundTruth::kBlockSize - 1) / GroundTruth::kBlockSize;
  t.material = style.material;
  t.pattern = finger.pattern();
  t.fingerSeed = finger.seed();
  t.impressionSeed = seed;
  t.placement = placement;
  const std::size_t blocks = static_cast<std::size_t>(t.blockRows) * static_cast<std::size_t>(t.blockCols);
  t.foreground.assign(blocks, 0);
  t.orientation.assign(blocks, 0);
  t.periodTenths.assign(blocks, 0);
  double periodSum = 0.0;
  int foregroundBlocks = 0;
  for (int32_t i = 0; i < t.blockRows; ++i) {
    for (int32_t j = 0; j < t.blockCols; ++j) {
      const int32_t cr = 7 + 15 * i < rows ? 7 + 15 * i : rows - 1;
      const int32_t cc = 7 + 15 * j < cols ? 7 + 15 * j : cols - 1;
      // Foreground: at least half of the block's window lies in contact.
      int inside = 0;
      int total = 0;
      for (int32_t r = cr - 7; r <= cr + 7; ++r) {
        for (int32_t c = cc - 7; c <= cc + 7; ++c) {
          if (r < 0 || c < 0 || r >= rows || c >= cols) continue;
          ++total;
          if (contactMap[static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(c)] >=
              0.5F)
            ++inside;
        }
      }
      if (2 * inside < total) continue;
      const std::size_t b =
          static_cast<std::size_t>(i) * static_cast<std::size_t>(t.blockCols) + static_cast<std::size_t>(j);
      double fx = 0.0;
      double fy = 0.0;
      frame.toFinger(cc, cr, &fx, &fy);
      double degrees = std::floor((finger.flow().ridgeAngle(fx, fy) * 180.0 / kPi + placement.rotationDegrees) + 0.5);
      degrees -= 180.0 * std::floor(degrees / 180.0);
      const double period = finger.flow().ridgePeriod(fx, fy) * frame.scale;
      t.foreground[b] = 1;
      t.orientation[b] = static_cast<uint8_t>(degrees == 0.0 ? 180.0 : degrees);
      t.periodTenths[b] = static_cast<uint16_t>(std::floor(period * 10.0 + 0.5));
      periodSum += period;
      ++foregroundBlocks;
    }
  }
  t.meanPeriod = foregroundBlocks > 0 ? periodSum / foregroundBlocks : 0.0;
  // A pore counts when it shows: inside the image, in contact and on a drawn ridge.
  for (const ImagePore& p : drawnPores) {
    const int32_t r = static_cast<int32_t>(std::floor(p.y + 0.5));
    const int32_t c = static_cast<int32_t>(std::floor(p.x + 0.5));
    if (r < 0 || c < 0 || r >= rows || c >= cols) continue;
    const std::size_t i = static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(c);
    if (contactMap[i] < 0.5F || darkMap[i] < 0.5F) continue;
    t.pores.push_back(p);
  }
}

}  // namespace ridgekit::sim
