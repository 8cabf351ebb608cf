// One impression of a synthetic finger on the reader's glass: placement,
// contact, pressure and moisture, the material the finger (or its replica) is
// made of, blur and sensor noise, with the ground truth of what was drawn.
//
// Two impressions of one finger share its ridges and pores:
//
//   const sim::Finger finger(fingerId);              // grown once, reused
//   sim::Random random(styleSeed);
//   const sim::ImpressionStyle style = sim::drawStyle(sim::Material::kLive, random);  // or for a sensor style
//   imagefile::GreyImage frame(rows, cols);          // any size
//   sim::Placement where{dx, dy, degrees, pressure};
//   sim::renderImpression(finger, where, style, frameSeed, frame);
//
// Ridges exist within the finger area (Finger::kHalfWidth by kHalfHeight
// around its centre); the contact ellipse of every drawn style lies inside it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imagefile/grey_image.h"
#include "sim/finger.h"
#include "sim/finger_pattern.h"
#include "sim/sensor_style.h"
#include "sim/sim_random.h"

namespace ridgekit::sim {

// What touches the glass: live skin, or one of the replica materials.
enum class Material {
  kLive,
  kGlossy,   // smooth, glossy moulded replica: smooth edges, pores missing or smeared
  kCast,     // cast with trapped air bubbles and clumped texture, no pores
  kPrinted,  // printed or pressed replica: grainy or periodic texture, other contrast, no pores
  // Cast replicas of the common moulding materials:
  kGelatine,  // soft, moist: wide dark ridges, merged valleys, filled pores, few bubbles
  kLatex,     // thin film: uneven thickness, cracks, sharp edges, no pores
  kSilicone,  // smooth and elastic: smoothed ridge edges, bubbles, faint smeared pores
  kClay,      // modelling clay: grainy, blotchy contact, broken ridges, cracks
  kWoodGlue,  // dried glue film: very dark ridges, cracks and bubbles, uneven thickness
};

// Every replica material: samples of artificial fingers cycle through them in this order.
inline constexpr Material kArtificialMaterials[] = {Material::kGlossy,   Material::kCast,    Material::kPrinted,
                                                    Material::kGelatine, Material::kLatex,   Material::kSilicone,
                                                    Material::kClay,     Material::kWoodGlue};
inline constexpr Material kAllMaterials[] = {Material::kLive,     Material::kGlossy,   Material::kCast,
                                             Material::kPrinted,  Material::kGelatine, Material::kLatex,
                                             Material::kSilicone, Material::kClay,     Material::kWoodGlue};

const char* materialName(Material material);
bool isLive(Material material);
// The material of a name written by materialName; false for an unknown name.
bool materialNamed(const std::string& name, Material* material);

// Where and how the finger lies: the finger's centre is offset from the
// image's centre by (offsetX, offsetY) pixels, turned by rotationDegrees
// (clockwise on screen, since rows grow downward), and pressed with pressure
// 0 (barely touching) to 1 (pressed hard). `scale` is image pixels per pixel
// at 500 dpi, for sensors of another resolution (1 for the 500 dpi capture).
struct Placement {
  double offsetX = 0.0;
  double offsetY = 0.0;
  double rotationDegrees = 0.0;
  double pressure = 0.5;
  double scale = 1.0;
  // Non-linear skin distortion: pixels of displacement at the contact's rim
  // (0 at the centre), from a smooth field of this impression's own.
  double distortion = 0.0;
};

// Everything about an impression besides the finger and its placement.
// drawStyle() fills it at random for a material; callers may adjust fields.
struct ImpressionStyle {
  Material material = Material::kLive;
  double background = 230.0;    // grey outside the contact region
  double valley = 205.0;        // grey between ridges in contact
  double ridge = 70.0;          // grey of a ridge centre
  double threshold = 0.0;       // ridge value at half darkness: lower gives wider ridges
  double edgeWidth = 0.35;      // ridge value span of a ridge edge: small is sharp
  double roughness = 0.2;       // ridge-edge roughness, in ridge value units
  double dryness = 0.2;         // 0..1: thin, broken ridges where the skin is dry
  double wetness = 0.2;         // 0..1: wide, merged ridges where it is wet
  double ridgeTone = 0.1;       // 0..1: slow variation of ridge darkness along the ridges
  double contactWidth = 120.0;  // semi-axes of the contact ellipse at pressure 0.5, pixels
  double contactHeight = 165.0;
  double contactEdge = 10.0;  // width of the soft contact edge, pixels
  double contactIrregularity = 0.06;
  double poreVisibility = 0.8;  // share of the finger's pores that show (0: none)
  double poreContrast = 0.8;    // 0..1
  double poreScale = 1.0;       // pore radius factor
  double blurSigma = 0.7;       // optical blur, pixels
  double noiseSigma = 2.5;      // sensor noise, grey levels
  // Replica textures.
  double gloss = 0.0;              // grey added by glossy highlights
  double bubbleDensity = 0.0;      // air bubbles per 10 000 pixels of contact
  double clump = 0.0;              // 0..1: clumped, blotchy ridge texture
  double grain = 0.0;              // grey amplitude of grainy texture
  double periodicAmplitude = 0.0;  // grey amplitude of a periodic (printing) texture
  double periodicPeriod = 3.0;     // pixels
  double periodicAngle = 0.0;      // radians
  // Skin and contact.
  double raggedEdge = 0.0;       // fine irregularity of the contact outline, in ellipse radii
  double pressureFalloff = 0.0;  // 0..1: ridges fade and thin toward the contact's rim
  double pressureBlotch = 0.0;   // 0..1: patchy pressure across the contact
  double ridgeTexture = 0.0;     // 0..1: fine bright flecks along the ridges
  double ridgeFleckSize = 2.2;   // size of those flecks (the texture field's cell), pixels on the finger
  double valleyTexture = 0.0;    // 0..1: fine dark flecks in the valleys
  double rimBreaks = 0.0;        // 0..1: ridges break into dots where the pressure eases
  double contactShape = 0.0;     // large-scale irregularity of the contact outline, in ellipse radii
  double incipient = 0.0;        // 0..1: darkness of thin incipient ridges in the valleys
  int32_t creases = 0;           // long bright lines across the ridges (flexion creases)
  int32_t scars = 0;             // short bright cuts
  int32_t cracks = 0;            // thin jagged bright cracks of a replica's surface
  double thickness = 0.0;        // 0..1: uneven replica thickness, light patches across the contact
  double dust = 0.0;             // dark specks per 10 000 pixels of the frame
  double latent = 0.0;           // 0..1: darkness of a previous finger's residue on the glass
  int32_t smears = 0;            // wide streaks of residue dragged across the glass
  double smearDarkness = 0.0;    // 0..1: darkness of a smear's core, as a share of the ridge darkness
  // The finger's (or replica's) own marks: when not 0, creases, scars, cracks,
  // bubbles, clumps, uneven thickness and incipient ridges come from this seed
  // and lie on the finger, so every impression drawn with it shows them in the
  // same places. 0: they come from the impression's own seed.
  uint64_t markSeed = 0;
  // The sensor.
  SensorStyleId sensor = SensorStyleId::kReader;
  double vignette = 0.0;        // share of the light lost at the frame's corners
  double vignetteX = 0.5;       // centre of the vignetting, as a share of the width ...
  double vignetteY = 0.5;       // ... and of the height
  double halo = 0.0;            // grey added just outside the contact (negative: a dark rim)
  double haloWidth = 6.0;       // pixels
  double gamma = 1.0;           // tone curve: grey g becomes 255 (g / 255)^gamma
  double sensorGrain = 0.0;     // grey amplitude of pixel-correlated sensor noise
  double banding = 0.0;         // grey amplitude of row and column offsets
  double platenGrain = 0.0;     // grey amplitude of a coarser grain of the platen, a few pixels across
  double topShade = 0.0;        // share of the light lost along the frame's top edge
  double topShadeWidth = 60.0;  // rows over which that loss falls to 1/e of itself
  double whiteLevel = 255.0;    // the sensor's highest grey: brighter light saturates there
};

// A style for `material` drawn from the ranges calibrated for the sensor style
// (calibration.cpp); the plain form draws for the simulated reader's glass.
ImpressionStyle drawStyle(Material material, Random& random);
ImpressionStyle drawStyle(Material material, SensorStyleId sensor, Random& random);
// A style for one of several impressions of a finger: what belongs to the
// finger or replica (ridge width and edges, pores, textures, marks, contact
// size) comes from `finger`, which every impression of it starts alike; the
// sensor's tone, what lies on the glass, pressure and moisture from `capture`,
// the impression's own stream.
ImpressionStyle drawImpressionStyle(Material material, SensorStyleId sensor, Random& finger, Random& capture);

// A pore as drawn, in image coordinates.
struct ImagePore {
  double x = 0.0;  // column
  double y = 0.0;  // row
  double radius = 1.0;
  double strength = 1.0;  // 0..1 after the material's contrast
};

// A drawn artefact, in image coordinates: a line from (x0, y0) to (x1, y1) of
// the given width, or a spot of the given radius at (x0, y0). A smear runs
// from where the residue was picked up (x0, y0) to where it thins out.
enum class ArtefactKind { kCrease, kScar, kCrack, kBubble, kDust, kSmear };
inline constexpr ArtefactKind kArtefactKinds[] = {ArtefactKind::kCrease, ArtefactKind::kScar, ArtefactKind::kCrack,
                                                  ArtefactKind::kBubble, ArtefactKind::kDust, ArtefactKind::kSmear};
const char* artefactName(ArtefactKind kind);

struct Artefact {
  ArtefactKind kind = ArtefactKind::kCrease;
  double x0 = 0.0;
  double y0 = 0.0;
  double x1 = 0.0;
  double y1 = 0.0;
  double width = 1.0;  // line width, or spot radius
};

// Ground truth on the 15 x 15 block grid of the scoring face: block centres at
// row 7 + 15 i and column 7 + 15 j; blocks past the last centre take the
// values at the image's last row or column.
struct GroundTruth {
  static constexpr int32_t kBlockSize = 15;
  int32_t rows = 0;
  int32_t cols = 0;
  int32_t blockRows = 0;
  int32_t blockCols = 0;
  std::vector<uint8_t> foreground;  // 1 = finger in contact
  std::vector<uint8_t>
      orientation;  // ridge angle 1..180 degrees (from the column axis toward the row axis), 0 = background
  std::vector<uint16_t> periodTenths;  // ridge period in tenths of a pixel, 0 = background
  double meanPeriod = 0.0;             // over foreground blocks
  std::vector<ImagePore> pores;
  std::vector<Artefact> artefacts;  // those that touch the image
  Material material = Material::kLive;
  SensorStyleId sensor = SensorStyleId::kReader;
  PatternClass pattern = PatternClass::kArch;
  uint64_t fingerSeed = 0;
  uint64_t impressionSeed = 0;
  Placement placement;
};

// Where the finger point (fx, fy) lies in an image of rows x cols rendered
// with `placement`, before the skin's stretch (which moves points at the
// contact's rim by up to placement.distortion pixels). Aligns impressions of
// one finger on their ground truth.
void imagePointOf(const Placement& placement, int32_t rows, int32_t cols, double fx, double fy, double* x, double* y);
// The inverse: the finger point at image point (x, y).
void fingerPointOf(const Placement& placement, int32_t rows, int32_t cols, double x, double y, double* fx, double* fy);

// Renders `finger` placed by `placement` into `image`, whose rows and cols
// give the output size (any size; must be at least 1 x 1). `seed` fixes the
// impression's own noise. Fills `truth` when given.
void renderImpression(const Finger& finger, const Placement& placement, const ImpressionStyle& style, uint64_t seed,
                      imagefile::GreyImage& image, GroundTruth* truth = nullptr);

}  // namespace ridgekit::sim
