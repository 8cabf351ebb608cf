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

// Paints the larger of its value and the map's into a float map, over a box.
template <typename Value>
void paintMax(std::vector<float>& map, int32_t rows, int32_t cols, double x0, double y0, double x1, double y1,
              const Value& value) {
  const int32_t r0 = static_cast<int32_t>(std::floor(y0)) < 0 ? 0 : static_cast<int32_t>(std::floor(y0));
  const int32_t c0 = static_cast<int32_t>(std::floor(x0)) < 0 ? 0 : static_cast<int32_t>(std::floor(x0));
  const double lastRow = y1 < rows - 1 ? y1 : rows - 1;
  const double lastCol = x1 < cols - 1 ? x1 : cols - 1;
  for (int32_t r = r0; r <= lastRow; ++r) {
    for (int32_t c = c0; c <= lastCol; ++c) {
      const double v = value(c, r);
      float& m = map[static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(c)];
      if (v > static_cast<double>(m)) m = static_cast<float>(v);
    }
  }
}

// A line of `width` pixels from (x0, y0) to (x1, y1), soft over a pixel at its sides.
void paintLine(std::vector<float>& map, int32_t rows, int32_t cols, double x0, double y0, double x1, double y1,
               double width, double amount) {
  const double reach = 0.5 * width + 1.5;
  const double dx = x1 - x0;
  const double dy = y1 - y0;
  const double length2 = dx * dx + dy * dy;
  paintMax(map, rows, cols, (x0 < x1 ? x0 : x1) - reach, (y0 < y1 ? y0 : y1) - reach, (x0 > x1 ? x0 : x1) + reach,
           (y0 > y1 ? y0 : y1) + reach, [&](int32_t c, int32_t r) {
             double t = length2 > 0.0 ? ((c - x0) * dx + (r - y0) * dy) / length2 : 0.0;
             t = clamp01(t);
             const double ex = c - (x0 + t * dx);
             const double ey = r - (y0 + t * dy);
             const double d = std::sqrt(ex * ex + ey * ey);
             return amount * smoothstep(0.5 * width - d + 0.5);
           });
}

// Grey tone curve on a table of 257 knots, read with linear interpolation.
struct ToneCurve {
  double knots[257];
  explicit ToneCurve(double gamma) {
    for (int k = 0; k <= 256; ++k) {
      const double g = k > 255 ? 255.0 : static_cast<double>(k);
      knots[k] = gamma == 1.0 ? g : 255.0 * simPow(g / 255.0, gamma);
    }
  }
  double operator()(double g) const {
    if (!(g > 0.0)) return knots[0];
    if (g >= 255.0) return knots[255];
    const int k = static_cast<int>(g);
    return knots[k] + (knots[k + 1] - knots[k]) * (g - k);
  }
};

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
    case Material::kGelatine:
      return "gelatine";
    case Material::kLatex:
      return "latex";
    case Material::kSilicone:
      return "silicone";
    case Material::kClay:
      return "clay";
    case Material::kWoodGlue:
      return "wood_glue";
  }
  return "live";
}

bool materialNamed(const std::string& name, Material* material) {
  for (const Material m : kAllMaterials) {
    if (name == materialName(m)) {
      *material = m;
      return true;
    }
  }
  return false;
}

bool isLive(Material material) { return material == Material::kLive; }

const char* artefactName(ArtefactKind kind) {
  switch (kind) {
    case ArtefactKind::kCrease:
      return "crease";
    case ArtefactKind::kScar:
      return "scar";
    case ArtefactKind::kCrack:
      return "crack";
    case ArtefactKind::kBubble:
      return "bubble";
    case ArtefactKind::kDust:
      return "dust";
    case ArtefactKind::kSmear:
      return "smear";
  }
  return "crease";
}

void imagePointOf(const Placement& placement, int32_t rows, int32_t cols, double fx, double fy, double* x, double* y) {
  Frame(placement, rows, cols).toImage(fx, fy, x, y);
}

void fingerPointOf(const Placement& placement, int32_t rows, int32_t cols, double x, double y, double* fx, double* fy) {
  Frame(placement, rows, cols).toFinger(x, y, fx, fy);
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
  // The finger's own marks come from its mark seed when it has one; else from
  // the impression's streams, in the order they always had.
  const bool ownMarks = style.markSeed != 0;
  Random body(ownMarks ? deriveSeed(style.markSeed, 0x6D61726BULL) : 0);
  Random& bodyMain = ownMarks ? body : random;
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
  const ValueNoise clumps(bodyMain, -hw, -hh, 2 * hw, 2 * hh, 7.0);
  const ValueNoise gloss(random, -hw, -hh, 2 * hw, 2 * hh, 60.0);
  // The fields of the newer artefacts draw from a stream of their own, so that
  // the ones above stay as they were for the same seed.
  Random more(deriveSeed(seed, 0x6172746566ULL));
  Random& bodyMore = ownMarks ? body : more;
  const ValueNoise ragged(more, -hw, -hh, 2 * hw, 2 * hh, 9.0);
  const ValueNoise blotch(more, -hw, -hh, 2 * hw, 2 * hh, 30.0);
  const ValueNoise incipientGate(bodyMore, -hw, -hh, 2 * hw, 2 * hh, 14.0);
  const ValueNoise thick(bodyMore, -hw, -hh, 2 * hw, 2 * hh, 50.0);
  const ValueNoise texture(more, -hw, -hh, 2 * hw, 2 * hh, style.ridgeFleckSize);
  const ValueNoise valleyFlecks(more, -hw, -hh, 2 * hw, 2 * hh, 2.6);
  const ValueNoise shape(more, -hw, -hh, 2 * hw, 2 * hh, 95.0);
  const ValueNoise warpX(more, -hw, -hh, 2 * hw, 2 * hh, 110.0);
  const ValueNoise warpY(more, -hw, -hh, 2 * hw, 2 * hh, 110.0);
  // Residue of earlier fingers on the glass, and the sensor's own grain, in image coordinates.
  const ValueNoise latentMask(more, -20.0, -20.0, cols + 40.0, rows + 40.0, 45.0);
  const double latentTurn = more.uniform(-0.6, 0.6);
  const double latentShiftX = more.uniform(-60.0, 60.0);
  const double latentShiftY = more.uniform(-60.0, 60.0);
  const ValueNoise sensorGrain(more, -2.0, -2.0, cols + 4.0, rows + 4.0, 1.6);
  // The platen's coarser grain draws from a stream of its own, so that the
  // fields above and the sensor noise stay as they were.
  Random platenStream(deriveSeed(seed, 0x706C6174656EULL));
  const ValueNoise platenGrain =
      style.platenGrain > 0.0 ? ValueNoise(platenStream, -4.0, -4.0, cols + 8.0, rows + 8.0, 3.5) : ValueNoise();

  // Contact ellipse: more pressure, more contact.
  const double pressureGrowth = 0.85 + 0.3 * pressure;
  const double semiA = style.contactWidth * pressureGrowth;
  const double semiB = style.contactHeight * pressureGrowth;
  const double edge = style.contactEdge / (semiA < semiB ? semiA : semiB);
  const double haloReach = style.haloWidth / (semiA < semiB ? semiA : semiB);
  // Marks lie on the finger: with a mark seed they keep their places whatever
  // the pressure, so they are placed on the contact at pressure 0.5.
  const double markA = ownMarks ? style.contactWidth : semiA;
  const double markB = ownMarks ? style.contactHeight : semiB;
  const double markScale = ownMarks ? (placement.scale > 0.0 ? placement.scale : 1.0) : frame.scale;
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

  std::vector<Artefact> artefacts;
  const auto touchesImage = [&](const Artefact& a) {
    const double reach = a.width + 2.0;
    const double minX = a.x0 < a.x1 ? a.x0 : a.x1;
    const double maxX = a.x0 > a.x1 ? a.x0 : a.x1;
    const double minY = a.y0 < a.y1 ? a.y0 : a.y1;
    const double maxY = a.y0 > a.y1 ? a.y0 : a.y1;
    return maxX + reach >= 0.0 && maxY + reach >= 0.0 && minX - reach < cols && minY - reach < rows;
  };

  // Air bubbles: round pits with a soft rim, brighter than the valleys.
  std::vector<float> bubbleMap;
  if (style.bubbleDensity > 0.0) {
    bubbleMap.assign(count, 0.0F);
    const double area = kPi * markA * markB * markScale * markScale;
    const int bubbles = static_cast<int>(style.bubbleDensity * area / 10000.0);
    for (int i = 0; i < bubbles; ++i) {
      const double fx = bodyMain.uniform(-markA, markA);
      const double fy = bodyMain.uniform(-markB, markB);
      double x = 0.0;
      double y = 0.0;
      frame.toImage(fx, fy, &x, &y);
      // The amount is drawn before the radius, as the first generator's compiler did.
      const double amount = bodyMain.uniform(0.8, 1.0);
      const double radius = bodyMain.uniform(2.0, 5.0) * frame.scale;
      paintMax(bubbleMap, rows, cols, x - radius - 1.0, y - radius - 1.0, x + radius + 1.0, y + radius + 1.0,
               [&](int32_t c, int32_t r) {
                 const double d = std::sqrt((c - x) * (c - x) + (r - y) * (r - y));
                 return amount * smoothstep(radius - d + 0.5);
               });
      const Artefact a{ArtefactKind::kBubble, x, y, x, y, radius};
      if (touchesImage(a)) artefacts.push_back(a);
    }
  }

  // Bright lines across the ridges: flexion creases (long, mostly across the
  // finger), scars (short, any direction) and a replica's cracks (thin, jagged).
  // They are drawn in finger coordinates, so they move with the finger.
  std::vector<float> lineMap;
  const auto line = [&](ArtefactKind kind, double fx0, double fy0, double fx1, double fy1, double width, double amount,
                        int pieces, double jag) {
    if (lineMap.empty()) lineMap.assign(count, 0.0F);
    double px = 0.0;
    double py = 0.0;
    frame.toImage(fx0, fy0, &px, &py);
    double ix1 = 0.0;
    double iy1 = 0.0;
    frame.toImage(fx1, fy1, &ix1, &iy1);
    const double nx = -(iy1 - py);
    const double ny = ix1 - px;
    const double length = std::sqrt(nx * nx + ny * ny);
    for (int k = 1; k <= pieces; ++k) {
      const double t = static_cast<double>(k) / pieces;
      const double off = k == pieces ? 0.0 : jag * bodyMore.uniform(-1.0, 1.0);
      const double qx = px + t * (ix1 - px) + (length > 0.0 ? off * nx / length : 0.0);
      const double qy = py + t * (iy1 - py) + (length > 0.0 ? off * ny / length : 0.0);
      paintLine(lineMap, rows, cols, px, py, qx, qy, width * frame.scale, amount);
      px = qx;
      py = qy;
    }
    double ix0 = 0.0;
    double iy0 = 0.0;
    frame.toImage(fx0, fy0, &ix0, &iy0);
    const Artefact a{kind, ix0, iy0, ix1, iy1, width * frame.scale};
    if (touchesImage(a)) artefacts.push_back(a);
  };
  for (int32_t i = 0; i < style.creases; ++i) {
    // Across the finger, in its lower two thirds, 6 to 20 mm long.
    const double cy = bodyMore.uniform(-0.2, 0.9) * markB;
    const double cx = bodyMore.uniform(-0.4, 0.4) * markA;
    const double angle = bodyMore.uniform(-0.45, 0.45);
    const double half = 0.5 * bodyMore.uniform(120.0, 400.0);
    line(ArtefactKind::kCrease, cx - half * simCos(angle), cy - half * simSin(angle), cx + half * simCos(angle),
         cy + half * simSin(angle), bodyMore.uniform(1.5, 4.0), bodyMore.uniform(0.6, 1.0), 6, 1.5);
  }
  for (int32_t i = 0; i < style.scars; ++i) {
    const double cx = bodyMore.uniform(-0.7, 0.7) * markA;
    const double cy = bodyMore.uniform(-0.7, 0.7) * markB;
    const double angle = bodyMore.uniform(0.0, kPi);
    const double half = 0.5 * bodyMore.uniform(20.0, 90.0);
    line(ArtefactKind::kScar, cx - half * simCos(angle), cy - half * simSin(angle), cx + half * simCos(angle),
         cy + half * simSin(angle), bodyMore.uniform(2.5, 6.0), bodyMore.uniform(0.7, 1.0), 3, 2.0);
  }
  for (int32_t i = 0; i < style.cracks; ++i) {
    const double cx = bodyMore.uniform(-0.6, 0.6) * markA;
    const double cy = bodyMore.uniform(-0.6, 0.8) * markB;
    const double angle = bodyMore.chance(0.7) ? bodyMore.uniform(-0.5, 0.5) : bodyMore.uniform(0.0, kPi);
    const double half = 0.5 * bodyMore.uniform(40.0, 220.0);
    line(ArtefactKind::kCrack, cx - half * simCos(angle), cy - half * simSin(angle), cx + half * simCos(angle),
         cy + half * simSin(angle), bodyMore.uniform(1.0, 3.0), bodyMore.uniform(0.8, 1.0), 10, 3.0);
  }
  // Dust on the glass: small dark specks anywhere in the frame.
  std::vector<float> dustMap;
  const int specks = static_cast<int>(style.dust * static_cast<double>(count) / 10000.0);
  if (specks > 0) dustMap.assign(count, 0.0F);
  for (int i = 0; i < specks; ++i) {
    const double x = more.uniform(0.0, cols);
    const double y = more.uniform(0.0, rows);
    const double radius = more.uniform(0.6, 2.2);
    const double amount = more.uniform(0.3, 0.9);
    paintMax(dustMap, rows, cols, x - radius - 1.0, y - radius - 1.0, x + radius + 1.0, y + radius + 1.0,
             [&](int32_t c, int32_t r) {
               const double d = std::sqrt((c - x) * (c - x) + (r - y) * (r - y));
               return amount * smoothstep(radius - d + 0.5);
             });
    artefacts.push_back({ArtefactKind::kDust, x, y, x, y, radius});
  }

  // Smears: residue of earlier fingers dragged across the glass, wide streaks
  // with striations along the drag that thin out toward its end. They come
  // from a stream of their own, so the rest of the image is the same with or
  // without them.
  std::vector<float> smearMap;
  if (style.smears > 0 && style.smearDarkness > 0.0 && count > 0) {
    smearMap.assign(count, 0.0F);
    Random smearRandom(deriveSeed(seed, 0x736D656172ULL));
    const double size = rows > cols ? rows : cols;
    for (int32_t k = 0; k < style.smears; ++k) {
      // Mostly along the frame's long axis, as fingers slide on and off.
      const double angle = 0.5 * kPi + smearRandom.uniform(-0.6, 0.6) + (smearRandom.chance(0.3) ? 0.5 * kPi : 0.0);
      const double length = smearRandom.uniform(0.35, 0.9) * size;
      const double width = smearRandom.uniform(18.0, 60.0) * (placement.scale > 0.0 ? placement.scale : 1.0);
      const double midX = smearRandom.uniform(0.1, 0.9) * cols;
      const double midY = smearRandom.uniform(0.1, 0.9) * rows;
      const double amount = style.smearDarkness * smearRandom.uniform(0.6, 1.0);
      const double ux = simCos(angle);
      const double uy = simSin(angle);
      const double x0 = midX - 0.5 * length * ux;
      const double y0 = midY - 0.5 * length * uy;
      const double x1 = midX + 0.5 * length * ux;
      const double y1 = midY + 0.5 * length * uy;
      // Striations: a field stretched ten times along the drag; a ragged
      // outline: a coarser one.
      const ValueNoise streaks(smearRandom, -0.1 * length, -width, 0.3 * length, 2.0 * width, 1.6);
      const ValueNoise outline(smearRandom, -0.1 * length, -1.0, 0.3 * length, 2.0, 2.0);
      const double half = 0.5 * width;
      const double reach = half * 1.4 + 1.0;
      paintMax(smearMap, rows, cols, (x0 < x1 ? x0 : x1) - reach, (y0 < y1 ? y0 : y1) - reach,
               (x0 > x1 ? x0 : x1) + reach, (y0 > y1 ? y0 : y1) + reach, [&](int32_t c, int32_t r) {
                 const double along = (c - x0) * ux + (r - y0) * uy;
                 if (along < 0.0 || along > length) return 0.0;
                 const double across = -(c - x0) * uy + (r - y0) * ux;
                 const double t = along / length;
                 // Full where it was picked up, thinning and narrowing toward the end.
                 const double reachHere = half * (1.0 - 0.4 * t) * (1.0 + 0.3 * outline.at(0.1 * along, 0.0));
                 const double side = smoothstep((reachHere - (across < 0.0 ? -across : across)) / (0.35 * half));
                 if (side <= 0.0) return 0.0;
                 const double fade = smoothstep(t / 0.08) * (1.0 - smoothstep((t - 0.55) / 0.45));
                 const double streak = clamp01(0.55 + 0.6 * streaks.at(0.1 * along, across));
                 return amount * side * fade * streak;
               });
      const Artefact a{ArtefactKind::kSmear, x0, y0, x1, y1, width};
      if (touchesImage(a)) artefacts.push_back(a);
    }
  }

  std::vector<float> grey(count);
  std::vector<float> contactMap(count);
  std::vector<float> darkMap(count);
  const double periodicCos = simCos(style.periodicAngle);
  const double periodicSin = simSin(style.periodicAngle);
  const double latentCos = simCos(latentTurn);
  const double latentSin = simSin(latentTurn);
  // The skin stretches under pressure: more at the rim than at the centre.
  const double warpScale = placement.distortion / (semiA > 1.0 ? semiA * semiA : 1.0);
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < cols; ++c) {
      const std::size_t i = static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(c);
      double fx = 0.0;
      double fy = 0.0;
      frame.toFinger(c, r, &fx, &fy);
      if (warpScale != 0.0) {
        const double w = warpScale * (fx * fx + fy * fy);
        const double wx = w * warpX.at(fx, fy);
        const double wy = w * warpY.at(fx, fy);
        fx += wx;
        fy += wy;
      }
      const double ex = fx / semiA;
      const double ey = fy / semiB;
      const double radius = std::sqrt(ex * ex + ey * ey);
      double rho = radius + style.contactIrregularity * contactNoise.at(fx, fy);
      if (style.raggedEdge > 0.0) rho += style.raggedEdge * ragged.at(fx, fy);
      if (style.contactShape > 0.0) rho += style.contactShape * shape.at(fx, fy);
      const double contact = rho > 1.0 + edge ? 0.0 : smoothstep((1.0 + edge - rho) / (2.0 * edge));
      contactMap[i] = static_cast<float>(contact);
      double value = style.background;
      if (style.halo != 0.0 && rho > 1.0 && rho < 1.0 + edge + haloReach) {
        const double h = (rho - 1.0) / (edge + haloReach);
        value += style.halo * 4.0 * h * (1.0 - h);
      }
      if (style.latent > 0.0 && contact < 1.0) {
        // An earlier finger's ridges, faint and patchy, where this one does not touch.
        const double lx = latentCos * fx - latentSin * fy + latentShiftX;
        const double ly = latentSin * fx + latentCos * fy + latentShiftY;
        const double patch = clamp01(2.0 * latentMask.at(c, r) - 0.4);
        if (patch > 0.0) {
          const double l = smoothstep(finger.ridgeValue(lx, ly) * 0.8 + 0.4);
          value -= (1.0 - contact) * style.latent * patch * l * (style.background - style.ridge) * 0.5;
        }
      }
      if (!smearMap.empty()) {
        // Residue darkens the glass like a faint ridge; under the finger it
        // mostly fills the valleys' air gap, so less of it shows there.
        const double s = static_cast<double>(smearMap[i]);
        if (s > 0.0) value -= s * (1.0 - 0.6 * contact) * (style.background - style.ridge);
      }
      double dark = 0.0;
      if (contact > 0.0) {
        const double m = moisture.at(fx, fy);
        // Pressure: full at the centre, easing toward the rim, patchy across the contact.
        double press = 1.0 - style.pressureFalloff * radius * radius;
        if (style.pressureBlotch > 0.0) press += style.pressureBlotch * 0.5 * blotch.at(fx, fy);
        press = clamp01(press);
        double t = baseThreshold + style.roughness * rough.at(fx, fy) + 0.35 * (1.0 - press);
        if (m > 0.0) t -= 0.7 * style.wetness * m;
        if (m < 0.0) t -= 0.5 * style.dryness * m;
        const double v = finger.ridgeValue(fx, fy);
        dark = smoothstep((v - t) / style.edgeWidth + 0.5);
        // Dry skin and light pressure: ridges break up where the fine noise dips.
        const double cut = (m < 0.0 ? -m * style.dryness : 0.0) + style.rimBreaks * (1.0 - press);
        if (cut > 0.0) {
          const double b = 0.6 * breaks.at(fx, fy) + 0.6 * breaksTurned.at(0.8 * fx - 0.6 * fy, 0.6 * fx + 0.8 * fy);
          dark *= smoothstep((b + 1.0 - 1.6 * cut) * 3.0);
        }
        if (style.incipient > 0.0) {
          // Thin, broken ridges along some valley centres.
          const double gate = clamp01(2.0 * incipientGate.at(fx, fy));
          if (gate > 0.0) {
            const double inc = style.incipient * gate * smoothstep((-v - 0.72) / 0.2);
            if (inc > dark) dark = inc;
          }
        }
        dark *= 1.0 - style.ridgeTone * (0.5 + 0.5 * tone.at(fx, fy));
        dark *= 0.75 + 0.25 * press;
        if (style.ridgeTexture > 0.0) dark *= 1.0 - style.ridgeTexture * clamp01(1.5 * texture.at(fx, fy) + 0.2);
        if (style.valleyTexture > 0.0)
          dark += (1.0 - dark) * style.valleyTexture * clamp01(1.5 * valleyFlecks.at(fx, fy) - 0.2);
        if (style.clump > 0.0) dark *= 1.0 - style.clump * clamp01(clumps.at(fx, fy) + 0.2);
        if (style.thickness > 0.0) dark *= 1.0 - style.thickness * clamp01(thick.at(fx, fy) + 0.1);
        if (!lineMap.empty()) dark *= 1.0 - static_cast<double>(lineMap[i]);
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
        if (!bubbleMap.empty()) {
          const double b = static_cast<double>(bubbleMap[i]);
          if (b > 0.0) inContact += (style.valley + 12.0 - inContact) * b;
        }
        value += (inContact - style.background) * contact;
      }
      if (!dustMap.empty()) {
        const double d = static_cast<double>(dustMap[i]);
        if (d > 0.0) value -= d * 0.6 * (value - style.ridge);
      }
      grey[i] = static_cast<float>(value);
    }
  }
  blur(grey, rows, cols, style.blurSigma);
  // The sensor: vignetting, tone curve, banding, grain and noise.
  const ToneCurve curve(style.gamma);
  std::vector<double> rowOffset;
  std::vector<double> colOffset;
  if (style.banding > 0.0) {
    rowOffset.resize(static_cast<std::size_t>(rows));
    colOffset.resize(static_cast<std::size_t>(cols));
    for (double& o : rowOffset) o = style.banding * more.normal();
    for (double& o : colOffset) o = style.banding * more.normal();
  }
  const double vx = style.vignetteX * cols;
  const double vy = style.vignetteY * rows;
  const double vr =
      cols > 0 && rows > 0 ? 1.0 / (0.25 * (static_cast<double>(cols) * cols + static_cast<double>(rows) * rows)) : 0.0;
  const double white = style.whiteLevel < 255.0 ? style.whiteLevel : 255.0;
  for (int32_t r = 0; r < rows; ++r) {
    // Light lost along the top edge, falling off exponentially into the frame.
    const double shade = style.topShade > 0.0 ? 1.0 - style.topShade * simExp(-r / style.topShadeWidth) : 1.0;
    for (int32_t c = 0; c < cols; ++c) {
      const std::size_t i = static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(c);
      double v = static_cast<double>(grey[i]);
      if (style.topShade > 0.0) v *= shade;
      if (style.vignette > 0.0) {
        const double d2 = ((c - vx) * (c - vx) + (r - vy) * (r - vy)) * vr;
        v *= 1.0 - style.vignette * (d2 < 1.0 ? d2 : 1.0);
      }
      if (style.gamma != 1.0) v = curve(v);
      if (style.banding > 0.0) v += rowOffset[static_cast<std::size_t>(r)] + colOffset[static_cast<std::size_t>(c)];
      if (style.sensorGrain > 0.0) v += style.sensorGrain * sensorGrain.at(c, r);
      if (style.platenGrain > 0.0) v += style.platenGrain * platenGrain.at(c, r);
      v += style.noiseSigma * random.normal();
      const double q = std::floor(v + 0.5);
      image.pixels[i] = static_cast<uint8_t>(q < 0.0 ? 0.0 : (q > white ? white : q));
    }
  }

  if (truth == nullptr) return;
  GroundTruth& t = *truth;
  t = GroundTruth();
  t.rows = rows;
  t.cols = cols;
  t.blockRows = (rows + GroundTruth::kBlockSize - 1) / GroundTruth::kBlockSize;
  t.blockCols = (cols + GroundTruth::kBlockSize - 1) / GroundTruth::kBlockSize;
  t.material = style.material;
  t.sensor = style.sensor;
  t.artefacts = std::move(artefacts);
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
