// The calibrated parameter ranges of the synthetic fingerprints, all in one
// place: what each sensor style and each material draws for an impression.
//
// The optical styles were matched against real prints of optical sensors
// (live fingers and cast replicas) by comparing, per sensor, the grey-level
// percentiles of the whole frame and of the contact, the empty background
// level, the share of the frame in contact, the ridge period and the
// distributions of the 254 texture features; `ridgekit synth-check` measures
// how far apart the two still are. Each range says what it was matched to.
// Ranges of the materials overlap on purpose: no single grey level, blur or
// contrast tells live fingers from replicas.
#include "sim/calibration.h"

#include "sim/impression.h"
#include "sim/sim_math.h"

namespace ridgekit::sim {
namespace {

// What a sensor style draws for every impression, whatever lies on it.
struct SensorRanges {
  Range background;     // grey of the empty sensor
  Range valleyLift;     // valley grey in full contact minus the background (positive: lighter)
  Range ridgeGrey;      // grey of a ridge centre in full contact
  Range gamma;          // tone curve exponent
  Range vignette;       // light lost at the corners
  Range vignetteShift;  // vignetting centre off the frame's centre, share of the frame
  Range halo;           // grey added just outside the contact
  Range noise;          // white sensor noise, grey levels
  Range sensorGrain;    // pixel-correlated sensor noise, grey levels
  Range banding;        // row and column offsets, grey levels
  Range blurExtra;      // optical blur added to the material's, pixels
  Range contactScale;   // contact ellipse size against the reader's
  Range contactShape;   // large-scale irregularity of the contact outline, in ellipse radii
  Range offsetX;        // finger centre off the frame's centre, share of the width
  Range offsetY;        // ... and of the height
  Range dust;           // dark specks per 10 000 pixels
  Range latent;         // darkness of residue of earlier fingers
  Range smears;         // streaks of residue dragged across the glass: drawn uniformly, truncated
  Range smearDarkness;  // darkness of a smear's core, share of the ridge darkness
  Range distortion;     // skin stretch at the contact rim, pixels at 500 dpi
  // Strength of the skin and replica flaws (textures, dots at the rim, creases,
  // scars, cracks, uneven pressure and thickness, ragged outlines): 1 as the
  // material draws them, 0 for the clean prints of the older generator.
  Range flaws;
  Range fingerScale;  // size of the fingers seen against adult fingertips (ridge period and all)
  // Drawn after all of the above, and only where a range is not a single value,
  // so the styles that leave them fixed keep their images.
  Range thresholdShift;            // added to the material's ridge threshold: positive thins the ridges
  Range platenGrain;               // coarser grain of the platen, grey levels
  Range topShade;                  // light lost along the frame's top edge
  Range topShadeWidth;             // rows over which it falls to 1/e
  Range whiteLevel{255.0, 255.0};  // the sensor's highest grey
  // Replicas on this style, beyond what their materials draw: drawn after all
  // of the above, for replicas only and only where a range is not a single
  // value, so live prints and the styles that leave them fixed keep their images.
  Range replicaRidgeGrey{0.0, 0.0};     // grey of a replica's ridge centre, in place of the sensor's and the material's
  Range replicaBlur{1.0, 1.0};          // multiplies the blur the material and the sensor draw
  Range replicaRidgeTexture{0.0, 0.0};  // added to the material's bright flecks along the ridges
};

const SensorRanges& sensorRanges(SensorStyleId id) {
  // The simulated reader keeps the light glass the capture loop and the
  // finger detector were tuned on: a light background (212..246), ridges of
  // about 35..105 grey once the material's depth is applied, no tone
  // curve, mild noise, fingers near the middle, and the clean skin of the
  // older generator (no flaws, no distortion): the bundled model and the
  // detector's tests were made on that look.
  static const SensorRanges kReaderRanges{
      .background = {212.0, 246.0},
      .valleyLift = {-40.0, -10.0},
      .ridgeGrey = {30.0, 100.0},
      .gamma = {1.0, 1.0},
      .vignette = {0.0, 0.0},
      .vignetteShift = {0.0, 0.0},
      .halo = {0.0, 0.0},
      .noise = {1.5, 4.0},
      .sensorGrain = {0.0, 2.0},
      .banding = {0.0, 0.0},
      .blurExtra = {0.0, 0.0},
      .contactScale = {1.0, 1.0},
      .contactShape = {0.0, 0.0},
      .offsetX = {-0.04, 0.04},
      .offsetY = {-0.025, 0.03},
      .dust = {0.0, 0.0},
      .latent = {0.0, 0.0},
      .smears = {0.0, 0.0},
      .smearDarkness = {0.0, 0.0},
      .distortion = {0.0, 0.0},
      .flaws = {0.0, 0.0},
      .fingerScale = {1.0, 1.0},
      .thresholdShift = {0.0, 0.0},
      .platenGrain = {0.0, 0.0},
      .topShade = {0.0, 0.0},
      .topShadeWidth = {60.0, 60.0},
      .whiteLevel = {255.0, 255.0},
  };
  // Grey optical sensor, 312 x 372: empty background 127..164 (10th to 90th
  // percentile of real frames), valleys lighter than the background (frame
  // 95th percentile 168..191), ridge cores 30..90 (frame 5th percentile),
  // corners darkened, the print covering 45..80 % of the frame and often cut
  // by its edges, dust and residue on the glass. Drawn at the sensor's stated
  // 569 dpi, so that the images are shrunk to 500 dpi before the features as
  // the real prints are (enlarged from 450 dpi instead, their binary-pattern
  // codes were further from the real prints'), with fingers of 450/569 of the
  // size they had at 450 dpi: the same pixels, ridge period, contact and blur
  // in the frame. Fingers a further 6 % smaller (0.59..0.75), whose ridge
  // period matched the real prints' on a windowed spectrum (per-image median
  // 6.9..8.8 pixels against 6.7..8.9; 7.3..9.2 with these),
  // made live prints a point or two harder to tell from real ones but models
  // trained on them worse on real prints (equal error rate 17 against 14..16 %).
  // Replicas were then matched, as a kind of their own, to the sensor's real
  // replicas, against the live prints of both sets: real replicas have darker
  // ridges than real live fingers (median grey of the ridge pixels 68 against
  // 78), sharper edges (90th percentile of the contact's gradient 46 against
  // 38) and ridges broken by more bright flecks (bright spots on the dark
  // skeleton 5900 per 40 000 pixels against 3900 synthetic, with a higher grey
  // variance around them), while the materials' own ranges drew them about as
  // soft as live skin (ridge grey 73, gradient 40). With ridge cores of
  // -20..35 in place of the sensor's, 0.75..0.9 of the blur and 0.05..0.2 more
  // ridge flecks: ridge grey 72, gradient 45, 5500 spots. Models trained on
  // synthetic prints only (mean of training seeds 201, 301 and 401) refuse
  // fewer real live fingers: drawn at 450 dpi, MLP 16 % instead of 24 % (equal
  // error rate 9.5 % instead of 12.7 %), the SVM about as many (17.5 % instead
  // of 15.6 %); at 569 dpi, MLP 18 % instead of 19 % (10.8 % instead of
  // 13.6 %) and SVM 12.7 % instead of 13.4 % (15.0 % instead of 15.7 %).
  // Live prints were then compared with the sensor's real live prints on plain
  // image statistics. The top of the real frame is shaded: its top rows are 31
  // grey levels darker than the middle of the frame (median of the prints), 6
  // without shading, 30 with a top shade of 0.15..0.35 falling to 1/e over
  // 25..60 rows. With it, models trained on synthetic prints only have lower
  // equal error rates on real prints (MLP 9.4 % instead of 10.8 %, SVM 13.5 %
  // instead of 15.0 %; mean of training seeds 201, 301 and 401). Other gaps are
  // left open: real live prints cover more of the frame (63 % against 44 %,
  // 91 % of its height against 78 %) and their empty background is lighter (144
  // against 119) and brighter towards the bottom of the frame. Contacts of
  // 1.4..1.75, a background of 160..195 with the vignetting's centre lower and
  // valleys and ridges shifted to keep the contact's tone matched those figures
  // but raised the equal error rates (MLP 12.4..12.8 %, SVM 15.5..17.2 %).
  static const SensorRanges kOpticalGreyRanges{
      .background = {132.0, 170.0},
      .valleyLift = {15.0, 45.0},
      .ridgeGrey = {-10.0, 55.0},
      .gamma = {0.85, 1.15},
      .vignette = {0.25, 0.6},
      .vignetteShift = {-0.1, 0.25},
      .halo = {-12.0, 10.0},
      .noise = {1.2, 2.6},
      .sensorGrain = {0.5, 2.0},
      .banding = {0.0, 1.0},
      .blurExtra = {0.1, 0.35},
      .contactScale = {1.15, 1.45},
      .contactShape = {0.06, 0.16},
      .offsetX = {-0.12, 0.12},
      .offsetY = {-0.08, 0.2},
      .dust = {0.5, 3.0},
      .latent = {0.0, 0.12},
      .smears = {0.0, 1.6},
      .smearDarkness = {0.08, 0.3},
      .distortion = {0.0, 14.0},
      .flaws = {1.0, 1.0},
      .fingerScale = {0.6485, 0.775},
      .thresholdShift = {0.0, 0.0},
      .platenGrain = {0.0, 0.0},
      .topShade = {0.15, 0.35},
      .topShadeWidth = {25.0, 60.0},
      .whiteLevel = {255.0, 255.0},
      .replicaRidgeGrey = {-20.0, 35.0},
      .replicaBlur = {0.75, 0.9},
      .replicaRidgeTexture = {0.05, 0.2},
  };
  // White optical sensor, 388 x 374: the background saturates at 254 (never
  // 255), valleys in contact are near it (median grey of the frame 249..254),
  // ridges are hard and dark (frame 5th percentile 43..153). Matched, live
  // prints against the sensor's live prints: valleys lifted above the
  // background so that they saturate (share of the contact at 254 or above,
  // 10th/50th/90th percentile of the prints: 0.19/0.35/0.50 real,
  // 0.05/0.16/0.27 with valleys below the background, 0.19/0.28/0.38 now);
  // ridges thinned (median share of the contact darker than its
  // surroundings 0.42 real, 0.45 unshifted, 0.44 now); larger contacts,
  // lower in the frame and mostly cut by its bottom edge (median largest
  // contact region 54 % of the frame and 97 % of its height real, 36 % and
  // 81 % with contacts 0.9..1.2, 51 % and 93 % now); a softer blur and faint
  // noise, which bring the contact's pixel-scale texture (local binary
  // patterns) closer. With these (and the tall style's matching), models
  // trained on synthetic prints only refuse 15 % (MLP) and 27.5 % (SVM) of
  // the sensor's live prints instead of 35 % and 43 % (mean of training
  // seeds 201, 301 and 401).
  static const SensorRanges kOpticalWhiteRanges{
      .background = {262.0, 290.0},
      .valleyLift = {5.0, 30.0},
      .ridgeGrey = {-70.0, 40.0},
      .gamma = {0.7, 1.0},
      .vignette = {0.0, 0.08},
      .vignetteShift = {-0.1, 0.1},
      .halo = {0.0, 0.0},
      .noise = {0.5, 1.5},
      .sensorGrain = {0.0, 0.5},
      .banding = {0.0, 0.0},
      .blurExtra = {0.3, 0.6},
      .contactScale = {1.15, 1.45},
      .contactShape = {0.04, 0.12},
      .offsetX = {-0.12, 0.12},
      .offsetY = {-0.05, 0.15},
      .dust = {0.0, 0.5},
      .latent = {0.0, 0.1},
      .smears = {0.0, 1.3},
      .smearDarkness = {0.05, 0.2},
      .distortion = {0.0, 14.0},
      .flaws = {1.0, 1.0},
      .fingerScale = {0.88, 1.02},
      .thresholdShift = {0.12, 0.12},
      .platenGrain = {0.0, 0.0},
      .topShade = {0.0, 0.0},
      .topShadeWidth = {60.0, 60.0},
      .whiteLevel = {254.0, 254.0},
  };
  // Tall optical sensor, 296 x 560: background about 176 in the middle of the
  // frame (10th to 90th percentile of real frames 165..199), valleys a
  // little lighter (frame 95th percentile 177..201), ridges 25..80, the print
  // covering 46..85 % of the frame and often reaching its bottom edge. The
  // top of the frame is shaded: the empty background is 61..84 grey levels
  // darker at the top row, half of that about 60 rows down, so 33..47 % of
  // the light lost there, falling to 1/e over 55..80 rows. The empty platen
  // is grainy at 1.5..6 pixels (grey deviation 1.2..1.5 per octave of scale;
  // 0.35..0.55 without the platen's grain, 0.5..0.65 with it: a grain of
  // 4..8 levels, nearer the real one, did not help the measures further).
  // Ridges are a little thinner than valleys (median share of the contact
  // darker than its surroundings 0.46 real, 0.48 unshifted, 0.47 now),
  // softer than on the white sensor, and dark (median grey of the ridge
  // pixels 71 real, 83 with ridge cores of -40..40 before the material's
  // depth, 75 with -60..25; contrast of the contact, 95th minus 5th
  // percentile, 146 real, 132 and 143).
  static const SensorRanges kOpticalLongRanges{
      .background = {160.0, 195.0},
      .valleyLift = {15.0, 40.0},
      .ridgeGrey = {-60.0, 25.0},
      .gamma = {0.85, 1.15},
      .vignette = {0.05, 0.3},
      .vignetteShift = {-0.15, 0.15},
      .halo = {-8.0, 8.0},
      .noise = {0.5, 1.2},
      .sensorGrain = {0.5, 2.0},
      .banding = {0.0, 1.0},
      .blurExtra = {0.4, 0.7},
      .contactScale = {1.2, 1.5},
      .contactShape = {0.05, 0.14},
      .offsetX = {-0.1, 0.1},
      .offsetY = {-0.05, 0.15},
      .dust = {0.2, 2.0},
      .latent = {0.0, 0.1},
      .smears = {0.0, 1.5},
      .smearDarkness = {0.08, 0.25},
      .distortion = {0.0, 14.0},
      .flaws = {1.0, 1.0},
      .fingerScale = {0.9, 1.02},
      .thresholdShift = {0.1, 0.1},
      .platenGrain = {2.0, 4.0},
      .topShade = {0.33, 0.47},
      .topShadeWidth = {55.0, 80.0},
      .whiteLevel = {255.0, 255.0},
  };
  // Capacitive-like tone: a mid-grey field, soft low-contrast ridges and the
  // row and column banding of a scanned electrode array; not matched to real
  // data (none is at hand), kept as a plausible other sensor kind.
  static const SensorRanges kCapacitiveRanges{
      .background = {150.0, 200.0},
      .valleyLift = {-15.0, 5.0},
      .ridgeGrey = {40.0, 100.0},
      .gamma = {0.8, 1.3},
      .vignette = {0.0, 0.1},
      .vignetteShift = {-0.1, 0.1},
      .halo = {-15.0, 0.0},
      .noise = {2.0, 5.0},
      .sensorGrain = {0.0, 2.0},
      .banding = {2.0, 6.0},
      .blurExtra = {0.3, 0.8},
      .contactScale = {0.9, 1.1},
      .contactShape = {0.0, 0.08},
      .offsetX = {-0.08, 0.08},
      .offsetY = {-0.08, 0.08},
      .dust = {0.0, 0.0},
      .latent = {0.0, 0.2},
      .smears = {0.0, 0.0},
      .smearDarkness = {0.0, 0.0},
      .distortion = {0.0, 10.0},
      .flaws = {0.6, 1.0},
      .fingerScale = {0.9, 1.05},
      .thresholdShift = {0.0, 0.0},
      .platenGrain = {0.0, 0.0},
      .topShade = {0.0, 0.0},
      .topShadeWidth = {60.0, 60.0},
      .whiteLevel = {255.0, 255.0},
  };
  switch (id) {
    case SensorStyleId::kReader:
      return kReaderRanges;
    case SensorStyleId::kOpticalGrey:
      return kOpticalGreyRanges;
    case SensorStyleId::kOpticalWhite:
      return kOpticalWhiteRanges;
    case SensorStyleId::kOpticalLong:
      return kOpticalLongRanges;
    case SensorStyleId::kCapacitive:
      return kCapacitiveRanges;
  }
  return kReaderRanges;
}

// What a material draws, on any sensor.
struct MaterialRanges {
  Range ridgeDepth;   // share of the sensor's ridge darkness the material reaches
  Range valleyDepth;  // share of the sensor's valley lift it keeps
  Range threshold;    // ridge value at half darkness: lower gives wider ridges
  Range edgeWidth;    // ridge value span of an edge: small is sharp
  Range roughness;
  Range dryness;
  Range wetness;
  Range ridgeTone;
  Range poreVisibility;
  Range poreContrast;
  Range poreScale;
  Range blur;
  Range raggedEdge;
  Range pressureFalloff;
  Range pressureBlotch;
  Range incipient;
  Range creases;  // counts: drawn uniformly, truncated
  Range scars;
  Range cracks;
  Range thickness;
  Range bubbleDensity;
  Range clump;
  Range gloss;
  Range grain;
  Range ridgeTexture;    // bright flecks along the ridges (skin texture, pits of the surface)
  Range ridgeFleckSize;  // size of those flecks, pixels on the finger: fixed, so that it draws nothing
  Range valleyTexture;   // dark flecks in the valleys (sweat, grease, the surface's grain)
  Range rimBreaks;       // ridges breaking into dots where the pressure eases
};

const MaterialRanges& materialRanges(Material material) {
  // Live skin: ridges about as wide as valleys with rough edges; dry breaks
  // and wet merges from the moisture map; open pores; creases, scars and
  // incipient ridges on some fingers; the contact outline ragged and the
  // pressure uneven, fading toward the rim.
  static const MaterialRanges kLive{
      .ridgeDepth = {0.85, 1.1},
      .valleyDepth = {0.6, 1.0},
      .threshold = {-0.38, -0.02},
      .edgeWidth = {0.17, 0.35},
      .roughness = {0.3, 0.6},
      .dryness = {0.0, 0.7},
      .wetness = {0.0, 0.5},
      .ridgeTone = {0.05, 0.3},
      .poreVisibility = {0.55, 0.95},
      .poreContrast = {0.55, 0.95},
      .poreScale = {0.9, 1.2},
      .blur = {0.27, 0.59},
      .raggedEdge = {0.02, 0.06},
      .pressureFalloff = {0.2, 0.6},
      .pressureBlotch = {0.1, 0.5},
      .incipient = {0.0, 0.5},
      .creases = {0.0, 3.5},
      .scars = {0.0, 1.6},
      .cracks = {0.0, 0.0},
      .thickness = {0.0, 0.0},
      .bubbleDensity = {0.0, 0.0},
      .clump = {0.0, 0.0},
      .gloss = {0.0, 0.0},
      .grain = {0.0, 0.0},
      .ridgeTexture = {0.38, 0.80},
      // Live ridges of real grey optical prints are mottled at the scale of a pixel
      // or two (their grey power above 0.2 cycles per pixel is 1.3 to 2.3
      // times the synthetic prints' with 2.2-pixel flecks). Flecks of 1.4
      // pixels bring the grey profile along the dark skeleton and the spot
      // statistics of live prints closer to real ones (synth-check, seeds 1
      // and 2: dark profile 75 to 67..68 %, spots 84..85 to 81 %, all
      // features 98 to 97 %). Replicas keep 2.2: finer flecks made their dark
      // profile easier to tell from real replicas' (77 to 83..86 %).
      .ridgeFleckSize = {1.4, 1.4},
      // Real live valleys on the optical sensors are lighter and less flecked
      // along their centre lines than 0.1..0.35 drew them: half that brings the
      // grey profile along the bright skeleton closer to real live prints'
      // (synth-check, seeds 1 and 2: bright profile 83..84 to 72..75 %; all
      // features unchanged at 97 %).
      .valleyTexture = {0.05, 0.175},
      .rimBreaks = {0.3, 0.9},
  };
  // The older synthetic replica styles, kept for continuity.
  static const MaterialRanges kGlossy{
      .ridgeDepth = {0.85, 1.1},
      .valleyDepth = {0.5, 1.0},
      .threshold = {-0.15, 0.15},
      .edgeWidth = {0.15, 0.32},
      .roughness = {0.03, 0.12},
      .dryness = {0.0, 0.2},
      .wetness = {0.0, 0.4},
      .ridgeTone = {0.0, 0.1},
      .poreVisibility = {0.0, 0.45},
      .poreContrast = {0.15, 0.35},
      .poreScale = {1.8, 2.6},
      .blur = {0.7, 1.3},
      .raggedEdge = {0.0, 0.03},
      .pressureFalloff = {0.0, 0.3},
      .pressureBlotch = {0.0, 0.3},
      .incipient = {0.0, 0.0},
      .creases = {0.0, 0.0},
      .scars = {0.0, 0.0},
      .cracks = {0.0, 1.5},
      .thickness = {0.0, 0.3},
      .bubbleDensity = {0.0, 0.0},
      .clump = {0.0, 0.0},
      .gloss = {8.0, 28.0},
      .grain = {0.0, 0.0},
      .ridgeTexture = {0.0, 0.15},
      .ridgeFleckSize = {2.2, 2.2},
      .valleyTexture = {0.0, 0.1},
      .rimBreaks = {0.0, 0.3},
  };
  static const MaterialRanges kCast{
      .ridgeDepth = {0.7, 1.0},
      .valleyDepth = {0.8, 1.3},
      .threshold = {-0.15, 0.2},
      .edgeWidth = {0.25, 0.5},
      .roughness = {0.1, 0.3},
      .dryness = {0.0, 0.3},
      .wetness = {0.0, 0.3},
      .ridgeTone = {0.05, 0.2},
      .poreVisibility = {0.0, 0.0},
      .poreContrast = {0.0, 0.0},
      .poreScale = {1.0, 1.0},
      .blur = {0.55, 1.1},
      .raggedEdge = {0.0, 0.04},
      .pressureFalloff = {0.0, 0.4},
      .pressureBlotch = {0.0, 0.4},
      .incipient = {0.0, 0.0},
      .creases = {0.0, 0.0},
      .scars = {0.0, 0.0},
      .cracks = {0.0, 2.0},
      .thickness = {0.0, 0.3},
      .bubbleDensity = {2.0, 6.0},
      .clump = {0.3, 0.6},
      .gloss = {0.0, 0.0},
      .grain = {0.0, 0.0},
      .ridgeTexture = {0.1, 0.3},
      .ridgeFleckSize = {2.2, 2.2},
      .valleyTexture = {0.05, 0.2},
      .rimBreaks = {0.0, 0.5},
  };
  static const MaterialRanges kPrinted{
      .ridgeDepth = {0.7, 1.0},
      .valleyDepth = {0.5, 1.2},
      .threshold = {-0.2, 0.2},
      .edgeWidth = {0.35, 0.6},
      .roughness = {0.2, 0.45},
      .dryness = {0.0, 0.4},
      .wetness = {0.0, 0.3},
      .ridgeTone = {0.05, 0.3},
      .poreVisibility = {0.0, 0.0},
      .poreContrast = {0.0, 0.0},
      .poreScale = {1.0, 1.0},
      .blur = {0.4, 0.9},
      .raggedEdge = {0.0, 0.03},
      .pressureFalloff = {0.0, 0.3},
      .pressureBlotch = {0.0, 0.3},
      .incipient = {0.0, 0.0},
      .creases = {0.0, 0.0},
      .scars = {0.0, 0.0},
      .cracks = {0.0, 0.0},
      .thickness = {0.0, 0.2},
      .bubbleDensity = {0.0, 0.0},
      .clump = {0.0, 0.0},
      .gloss = {0.0, 0.0},
      .grain = {6.0, 22.0},
      .ridgeTexture = {0.1, 0.3},
      .ridgeFleckSize = {2.2, 2.2},
      .valleyTexture = {0.1, 0.3},
      .rimBreaks = {0.0, 0.5},
  };
  // Cast replicas of the real attack materials, matched to optical prints of
  // such replicas: darker and more even ridges than live skin (contact
  // 5th percentile 33..56 against 31..88), a higher contrast (block standard
  // deviation 37..44 against 25..41), no pores, and the materials' own flaws.
  // Gelatine: moist and soft, so ridges spread and valleys fill; pores filled.
  static const MaterialRanges kGelatine{
      .ridgeDepth = {0.98, 1.12},
      .valleyDepth = {0.5, 0.9},
      .threshold = {-0.05, 0.25},
      .edgeWidth = {0.15, 0.27},
      .roughness = {0.2, 0.4},
      .dryness = {0.0, 0.2},
      .wetness = {0.3, 0.8},
      .ridgeTone = {0.0, 0.12},
      .poreVisibility = {0.0, 0.15},
      .poreContrast = {0.1, 0.3},
      .poreScale = {1.4, 2.2},
      .blur = {0.30, 0.63},
      .raggedEdge = {0.01, 0.04},
      .pressureFalloff = {0.1, 0.4},
      .pressureBlotch = {0.1, 0.4},
      .incipient = {0.0, 0.0},
      .creases = {0.0, 0.0},
      .scars = {0.0, 0.0},
      .cracks = {0.0, 1.5},
      .thickness = {0.0, 0.3},
      .bubbleDensity = {0.0, 1.0},
      .clump = {0.0, 0.2},
      .gloss = {0.0, 6.0},
      .grain = {0.0, 0.0},
      .ridgeTexture = {0.22, 0.68},
      .ridgeFleckSize = {2.2, 2.2},
      .valleyTexture = {0.15, 0.45},
      .rimBreaks = {0.3, 0.9},
  };
  // Latex: a thin film that dries with cracks and uneven thickness; sharp edges.
  static const MaterialRanges kLatex{
      .ridgeDepth = {0.98, 1.12},
      .valleyDepth = {0.5, 0.95},
      .threshold = {0.05, 0.35},
      .edgeWidth = {0.1, 0.2},
      .roughness = {0.2, 0.4},
      .dryness = {0.1, 0.5},
      .wetness = {0.0, 0.2},
      .ridgeTone = {0.05, 0.2},
      .poreVisibility = {0.0, 0.0},
      .poreContrast = {0.0, 0.0},
      .poreScale = {1.0, 1.0},
      .blur = {0.24, 0.49},
      .raggedEdge = {0.02, 0.07},
      .pressureFalloff = {0.1, 0.5},
      .pressureBlotch = {0.2, 0.6},
      .incipient = {0.0, 0.0},
      .creases = {0.0, 0.0},
      .scars = {0.0, 0.0},
      .cracks = {1.0, 5.0},
      .thickness = {0.2, 0.6},
      .bubbleDensity = {0.0, 0.5},
      .clump = {0.0, 0.2},
      .gloss = {0.0, 0.0},
      .grain = {0.0, 3.0},
      .ridgeTexture = {0.30, 0.75},
      .ridgeFleckSize = {2.2, 2.2},
      .valleyTexture = {0.2, 0.5},
      .rimBreaks = {0.3, 0.9},
  };
  // Silicone: smooth, elastic, smoothed ridge edges, trapped bubbles, faint smeared pores.
  static const MaterialRanges kSilicone{
      .ridgeDepth = {0.95, 1.1},
      .valleyDepth = {0.5, 0.9},
      .threshold = {0.0, 0.3},
      .edgeWidth = {0.22, 0.38},
      .roughness = {0.15, 0.3},
      .dryness = {0.0, 0.2},
      .wetness = {0.1, 0.4},
      .ridgeTone = {0.0, 0.1},
      .poreVisibility = {0.0, 0.3},
      .poreContrast = {0.1, 0.3},
      .poreScale = {1.6, 2.4},
      .blur = {0.36, 0.70},
      .raggedEdge = {0.0, 0.03},
      .pressureFalloff = {0.1, 0.4},
      .pressureBlotch = {0.0, 0.3},
      .incipient = {0.0, 0.0},
      .creases = {0.0, 0.0},
      .scars = {0.0, 0.0},
      .cracks = {0.0, 1.0},
      .thickness = {0.0, 0.3},
      .bubbleDensity = {1.0, 4.0},
      .clump = {0.0, 0.2},
      .gloss = {0.0, 10.0},
      .grain = {0.0, 0.0},
      .ridgeTexture = {0.15, 0.52},
      .ridgeFleckSize = {2.2, 2.2},
      .valleyTexture = {0.1, 0.35},
      .rimBreaks = {0.2, 0.7},
  };
  // Modelling clay: grainy, blotchy contact, broken ridges, cracks where it dried.
  static const MaterialRanges kClay{
      .ridgeDepth = {0.95, 1.1},
      .valleyDepth = {0.5, 0.9},
      .threshold = {0.05, 0.35},
      .edgeWidth = {0.15, 0.3},
      .roughness = {0.35, 0.6},
      .dryness = {0.3, 0.8},
      .wetness = {0.0, 0.2},
      .ridgeTone = {0.1, 0.3},
      .poreVisibility = {0.0, 0.0},
      .poreContrast = {0.0, 0.0},
      .poreScale = {1.0, 1.0},
      .blur = {0.27, 0.56},
      .raggedEdge = {0.04, 0.09},
      .pressureFalloff = {0.2, 0.6},
      .pressureBlotch = {0.3, 0.7},
      .incipient = {0.0, 0.0},
      .creases = {0.0, 0.0},
      .scars = {0.0, 0.0},
      .cracks = {0.5, 3.5},
      .thickness = {0.1, 0.4},
      .bubbleDensity = {0.0, 0.5},
      .clump = {0.1, 0.4},
      .gloss = {0.0, 0.0},
      .grain = {3.0, 10.0},
      .ridgeTexture = {0.38, 0.80},
      .ridgeFleckSize = {2.2, 2.2},
      .valleyTexture = {0.2, 0.5},
      .rimBreaks = {0.5, 1.0},
  };
  // Wood glue: a dried film with very dark ridges, cracks, bubbles and uneven thickness.
  static const MaterialRanges kWoodGlue{
      .ridgeDepth = {1.0, 1.15},
      .valleyDepth = {0.5, 0.95},
      .threshold = {0.0, 0.3},
      .edgeWidth = {0.12, 0.23},
      .roughness = {0.2, 0.4},
      .dryness = {0.0, 0.3},
      .wetness = {0.1, 0.5},
      .ridgeTone = {0.0, 0.15},
      .poreVisibility = {0.0, 0.0},
      .poreContrast = {0.0, 0.0},
      .poreScale = {1.0, 1.0},
      .blur = {0.27, 0.56},
      .raggedEdge = {0.01, 0.05},
      .pressureFalloff = {0.1, 0.4},
      .pressureBlotch = {0.1, 0.4},
      .incipient = {0.0, 0.0},
      .creases = {0.0, 0.0},
      .scars = {0.0, 0.0},
      .cracks = {1.0, 4.0},
      .thickness = {0.2, 0.5},
      .bubbleDensity = {0.5, 2.5},
      .clump = {0.0, 0.2},
      .gloss = {0.0, 4.0},
      .grain = {0.0, 2.0},
      .ridgeTexture = {0.22, 0.68},
      .ridgeFleckSize = {2.2, 2.2},
      .valleyTexture = {0.2, 0.5},
      .rimBreaks = {0.3, 0.9},
  };
  switch (material) {
    case Material::kLive:
      return kLive;
    case Material::kGlossy:
      return kGlossy;
    case Material::kCast:
      return kCast;
    case Material::kPrinted:
      return kPrinted;
    case Material::kGelatine:
      return kGelatine;
    case Material::kLatex:
      return kLatex;
    case Material::kSilicone:
      return kSilicone;
    case Material::kClay:
      return kClay;
    case Material::kWoodGlue:
      return kWoodGlue;
  }
  return kLive;
}

// Where each value of a style comes from. A lone impression draws everything
// from one stream (all three name it), in the order below. Impressions of one
// finger share the skin stream (started alike for each), so what belongs to the
// finger or replica stays; the glass (the sensor's tone and what lies on it)
// and the press (pressure and moisture) are drawn anew for every capture:
// in the real sets, grey levels, contrast and contact area vary almost as much
// between impressions of one finger as between fingers (within-finger spread
// 65..90 % of the whole for live fingers, 35..65 % for replicas).
struct StyleStreams {
  Random& glass;
  Random& skin;
  Random& press;
};

// Ranges of the skin (or replica surface) values every material draws, in this order.
struct ClassicSkinRanges {
  Range valleyDrop;  // valley grey below the background
  Range ridge;
  Range threshold;
  Range edgeWidth;
  Range roughness;
  Range dryness;
  Range wetness;
  Range ridgeTone;
};

void drawClassicSkin(ImpressionStyle& s, const StyleStreams& d, const ClassicSkinRanges& r) {
  s.valley = s.background - d.glass.uniform(r.valleyDrop.lo, r.valleyDrop.hi);
  s.ridge = d.glass.uniform(r.ridge.lo, r.ridge.hi);
  s.threshold = d.press.uniform(r.threshold.lo, r.threshold.hi);
  s.edgeWidth = d.skin.uniform(r.edgeWidth.lo, r.edgeWidth.hi);
  s.roughness = d.skin.uniform(r.roughness.lo, r.roughness.hi);
  s.dryness = d.press.uniform(r.dryness.lo, r.dryness.hi);
  s.wetness = d.press.uniform(r.wetness.lo, r.wetness.hi);
  s.ridgeTone = d.skin.uniform(r.ridgeTone.lo, r.ridgeTone.hi);
}

// The reader's glass as the capture loop, the finger detector and the bundled
// model knew it: the ranges and the order of draws of the first generator, so
// the same seed still gives the same image there.
ImpressionStyle drawClassicStyle(Material material, const StyleStreams& d) {
  // Ranges of the materials overlap on purpose: no single grey level, blur or
  // contrast separates live fingers from replicas.
  ImpressionStyle s;
  s.material = material;
  s.background = d.glass.uniform(212.0, 246.0);
  // Contact of a fingertip on the glass: about 9 to 12 by 13 to 17 mm, which
  // leaves background around it in a 300 x 400 capture.
  s.contactWidth = d.skin.uniform(88.0, 112.0);
  s.contactHeight = d.skin.uniform(122.0, 152.0);
  s.contactEdge = d.skin.uniform(6.0, 14.0);
  s.contactIrregularity = d.skin.uniform(0.03, 0.09);
  s.noiseSigma = d.glass.uniform(1.5, 4.0);
  switch (material) {
    default:
    case Material::kLive:
      drawClassicSkin(s, d,
                      {.valleyDrop = {10.0, 40.0},
                       .ridge = {35.0, 105.0},
                       .threshold = {-0.2, 0.15},
                       .edgeWidth = {0.25, 0.45},
                       .roughness = {0.15, 0.35},
                       .dryness = {0.0, 0.6},
                       .wetness = {0.0, 0.5},
                       .ridgeTone = {0.05, 0.25}});
      s.poreVisibility = d.skin.uniform(0.55, 0.95);
      s.poreContrast = d.skin.uniform(0.55, 0.95);
      s.poreScale = d.skin.uniform(0.9, 1.2);
      s.blurSigma = d.skin.uniform(0.45, 0.85);
      break;
    case Material::kGlossy:
      drawClassicSkin(s, d,
                      {.valleyDrop = {5.0, 30.0},
                       .ridge = {25.0, 95.0},
                       .threshold = {-0.15, 0.15},
                       .edgeWidth = {0.15, 0.32},
                       .roughness = {0.03, 0.12},
                       .dryness = {0.0, 0.2},
                       .wetness = {0.0, 0.4},
                       .ridgeTone = {0.0, 0.1}});
      // Moulding fills most pores and smears the rest into wide, faint dents.
      s.poreVisibility = d.skin.uniform(0.0, 0.45);
      s.poreContrast = d.skin.uniform(0.15, 0.35);
      s.poreScale = d.skin.uniform(1.8, 2.6);
      s.blurSigma = d.skin.uniform(0.7, 1.3);
      s.gloss = d.skin.uniform(8.0, 28.0);
      break;
    case Material::kCast:
      drawClassicSkin(s, d,
                      {.valleyDrop = {15.0, 50.0},
                       .ridge = {55.0, 130.0},
                       .threshold = {-0.15, 0.2},
                       .edgeWidth = {0.25, 0.5},
                       .roughness = {0.1, 0.3},
                       .dryness = {0.0, 0.3},
                       .wetness = {0.0, 0.3},
                       .ridgeTone = {0.05, 0.2}});
      s.poreVisibility = 0.0;
      s.blurSigma = d.skin.uniform(0.55, 1.1);
      s.bubbleDensity = d.skin.uniform(2.0, 6.0);
      s.clump = d.skin.uniform(0.3, 0.6);
      break;
    case Material::kPrinted:
      s.background = d.glass.uniform(170.0, 222.0);
      drawClassicSkin(s, d,
                      {.valleyDrop = {8.0, 40.0},
                       .ridge = {50.0, 125.0},
                       .threshold = {-0.2, 0.2},
                       .edgeWidth = {0.35, 0.6},
                       .roughness = {0.2, 0.45},
                       .dryness = {0.0, 0.4},
                       .wetness = {0.0, 0.3},
                       .ridgeTone = {0.05, 0.3}});
      s.poreVisibility = 0.0;
      s.blurSigma = d.skin.uniform(0.4, 0.9);
      s.grain = d.skin.uniform(6.0, 22.0);
      if (d.skin.chance(0.6)) {
        s.periodicAmplitude = d.skin.uniform(4.0, 14.0);
        s.periodicPeriod = d.skin.uniform(2.5, 4.5);
        s.periodicAngle = d.skin.uniform(0.0, kPi);
      }
      break;
  }
  return s;
}

}  // namespace

double Range::draw(Random& random) const { return lo == hi ? lo : random.uniform(lo, hi); }

Range fingerMeanPeriod() {
  // Adult fingertips at 500 dpi: about 8.8 to 11 pixels between ridges.
  // Sensor styles whose prints show finer ridges draw smaller fingers
  // (SensorRanges::fingerScale) rather than changing every finger.
  return {8.8, 11.0};
}

PlacementRanges placementRanges(SensorStyleId sensor) {
  const SensorRanges& r = sensorRanges(sensor);
  const SensorStyle& s = sensorStyle(sensor);
  PlacementRanges p;
  p.offsetX = {r.offsetX.lo * s.cols, r.offsetX.hi * s.cols};
  p.offsetY = {r.offsetY.lo * s.rows, r.offsetY.hi * s.rows};
  p.distortion = r.distortion;
  p.fingerScale = r.fingerScale;
  return p;
}

ImpressionStyle drawStyle(Material material, Random& random) {
  return drawStyle(material, SensorStyleId::kReader, random);
}

namespace {

bool isClassic(Material material) {
  return material == Material::kLive || material == Material::kGlossy || material == Material::kCast ||
         material == Material::kPrinted;
}

// What a replica owes to the sensor style it is seen on, beyond the material's
// ranges: all of it belongs to the replica, so impressions of one replica share it.
// A fixed range draws nothing, and the fixed defaults (factor 1, nothing
// added) leave the replica as its material drew it; only the ridge grey, which
// replaces a value, needs a range to act at all.
void drawReplicaAdjustment(ImpressionStyle& s, const SensorRanges& sr, const StyleStreams& d) {
  if (sr.replicaRidgeGrey.lo != sr.replicaRidgeGrey.hi) s.ridge = sr.replicaRidgeGrey.draw(d.glass);
  s.blurSigma *= sr.replicaBlur.draw(d.skin);
  s.ridgeTexture += sr.replicaRidgeTexture.draw(d.skin);
}

ImpressionStyle drawStyleFrom(Material material, SensorStyleId sensor, const StyleStreams& d) {
  if (sensor == SensorStyleId::kReader && isClassic(material)) return drawClassicStyle(material, d);
  const SensorRanges& sr = sensorRanges(sensor);
  const MaterialRanges& mr = materialRanges(material);
  ImpressionStyle s;
  s.material = material;
  s.sensor = sensor;
  // The draws of the reader's glass come first and in the order they always
  // had, so that the same seed keeps giving a similar finger there.
  s.background = sr.background.draw(d.glass);
  // Contact of a fingertip on the glass: about 9 to 12 by 13 to 17 mm at
  // pressure 0.5 on the reader; larger platens see more of the finger.
  const double contact = sr.contactScale.draw(d.skin);
  s.contactWidth = contact * d.skin.uniform(88.0, 112.0);
  s.contactHeight = contact * d.skin.uniform(122.0, 152.0);
  s.contactEdge = d.skin.uniform(6.0, 14.0);
  s.contactIrregularity = d.skin.uniform(0.03, 0.09);
  s.noiseSigma = sr.noise.draw(d.glass);
  const double valleyLift = sr.valleyLift.draw(d.glass) * mr.valleyDepth.draw(d.skin);
  s.valley = s.background + valleyLift;
  const double ridgeGrey = sr.ridgeGrey.draw(d.glass);
  s.ridge = s.background + (ridgeGrey - s.background) * mr.ridgeDepth.draw(d.skin);
  s.threshold = mr.threshold.draw(d.press);
  s.edgeWidth = mr.edgeWidth.draw(d.skin);
  s.roughness = mr.roughness.draw(d.skin);
  s.dryness = mr.dryness.draw(d.press);
  s.wetness = mr.wetness.draw(d.press);
  s.ridgeTone = mr.ridgeTone.draw(d.skin);
  s.poreVisibility = mr.poreVisibility.draw(d.skin);
  s.poreContrast = mr.poreContrast.draw(d.skin);
  s.poreScale = mr.poreScale.draw(d.skin);
  s.blurSigma = mr.blur.draw(d.skin) + sr.blurExtra.draw(d.glass);
  s.gloss = mr.gloss.draw(d.skin);
  s.bubbleDensity = mr.bubbleDensity.draw(d.skin);
  s.clump = mr.clump.draw(d.skin);
  s.grain = mr.grain.draw(d.skin);
  s.ridgeTexture = mr.ridgeTexture.draw(d.skin);
  s.ridgeFleckSize = mr.ridgeFleckSize.draw(d.skin);
  s.valleyTexture = mr.valleyTexture.draw(d.skin);
  s.rimBreaks = mr.rimBreaks.draw(d.skin);
  s.contactShape = sr.contactShape.draw(d.press);
  if (material == Material::kPrinted && d.skin.chance(0.6)) {
    s.periodicAmplitude = d.skin.uniform(4.0, 14.0);
    s.periodicPeriod = d.skin.uniform(2.5, 4.5);
    s.periodicAngle = d.skin.uniform(0.0, kPi);
  }
  s.raggedEdge = mr.raggedEdge.draw(d.skin);
  s.pressureFalloff = mr.pressureFalloff.draw(d.press);
  s.pressureBlotch = mr.pressureBlotch.draw(d.press);
  s.incipient = d.skin.chance(0.5) ? mr.incipient.draw(d.skin) : 0.0;
  s.creases = static_cast<int32_t>(mr.creases.draw(d.skin));
  s.scars = static_cast<int32_t>(mr.scars.draw(d.skin));
  s.cracks = static_cast<int32_t>(mr.cracks.draw(d.skin));
  s.thickness = mr.thickness.draw(d.skin);
  s.dust = sr.dust.draw(d.glass);
  s.latent = sr.latent.draw(d.glass);
  s.vignette = sr.vignette.draw(d.glass);
  s.vignetteX = 0.5 + sr.vignetteShift.draw(d.glass);
  s.vignetteY = 0.5 - sr.vignetteShift.draw(d.glass);
  s.halo = sr.halo.draw(d.glass);
  s.haloWidth = d.glass.uniform(3.0, 9.0);
  s.gamma = sr.gamma.draw(d.glass);
  const double flaws = sr.flaws.draw(d.skin);
  s.ridgeTexture *= flaws;
  s.valleyTexture *= flaws;
  s.rimBreaks *= flaws;
  s.incipient *= flaws;
  s.creases = static_cast<int32_t>(s.creases * flaws);
  s.scars = static_cast<int32_t>(s.scars * flaws);
  s.cracks = static_cast<int32_t>(s.cracks * flaws);
  s.thickness *= flaws;
  s.raggedEdge *= flaws;
  s.pressureFalloff *= flaws;
  s.pressureBlotch *= flaws;
  s.sensorGrain = sr.sensorGrain.draw(d.glass);
  s.banding = sr.banding.draw(d.glass);
  // Drawn last, so that the draws above stay as they were before smears.
  s.smears = static_cast<int32_t>(sr.smears.draw(d.glass));
  s.smearDarkness = s.smears > 0 ? sr.smearDarkness.draw(d.glass) : 0.0;
  s.threshold += sr.thresholdShift.draw(d.glass);
  s.platenGrain = sr.platenGrain.draw(d.glass);
  s.topShade = sr.topShade.draw(d.glass);
  if (s.topShade > 0.0) s.topShadeWidth = sr.topShadeWidth.draw(d.glass);
  s.whiteLevel = sr.whiteLevel.draw(d.glass);
  if (material != Material::kLive) drawReplicaAdjustment(s, sr, d);
  return s;
}

}  // namespace

ImpressionStyle drawStyle(Material material, SensorStyleId sensor, Random& random) {
  return drawStyleFrom(material, sensor, {random, random, random});
}

ImpressionStyle drawImpressionStyle(Material material, SensorStyleId sensor, Random& finger, Random& capture) {
  return drawStyleFrom(material, sensor, {capture, finger, capture});
}

}  // namespace ridgekit::sim
