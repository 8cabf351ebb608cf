// Synthetic fingerprints: determinism, ground truth that matches the pixels,
// pores where the material has them, and impressions that share a finger.
#include "sim/synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "sim/calibration.h"
#include "sim/finger.h"
#include "sim/impression.h"
#include "sim/sim_math.h"
#include "sim/sim_random.h"
#include "sim/truth_check.h"

namespace ridgekit::sim {
namespace {

using imagefile::GreyImage;

// Samples are costly under the sanitizers: make each one once for all tests.
const SynthSample& sampleOf(Material material) {
  // Keyed by material. The map is static and never erased, so each material is synthesised at most
  // once per run, and the returned reference stays valid for every test.
  static std::map<Material, std::unique_ptr<SynthSample>> cache;
  auto& slot = cache[material];
  if (!slot) {
    // Live uses index 0; material m uses 2m - 1, so material 1 gets 1, material 2 gets 3 and
    // material 3 gets 5. Each material thus has its own seed.
    const uint64_t index = material == Material::kLive ? 0 : static_cast<uint64_t>(material) * 2 - 1;
    slot = std::make_unique<SynthSample>(synthesizeSample(sampleSeed(77, index), material));
  }
  return *slot;
}

const Finger& sharedFinger() {
  // Built once on first use; every impression test renders this same finger, seed 12345, right
  // loop.
  static const Finger finger(12345, PatternClass::kRightLoop);
  return finger;
}

// Order-sensitive hash of a byte vector: each byte is XORed in, then the state is multiplied. It
// pins exact pixel bytes in one 64-bit number.
uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
  uint64_t h = 0xCBF29CE484222325ULL;
  for (const uint8_t b : bytes) h = (h ^ b) * 0x100000001B3ULL;
  return h;
}

TEST(SimMathTest, MatchesTheStandardFunctionsClosely) {
  // About 232 points from -20 to 20. The exp bound is relative because exp(20) is about 4.85e8,
  // where an absolute 1e-14 would be far below one ulp.
  for (double x = -20.0; x <= 20.0; x += 0.173) {
    EXPECT_NEAR(simSin(x), std::sin(x), 1e-14) << x;
    EXPECT_NEAR(simCos(x), std::cos(x), 1e-14) << x;
    EXPECT_NEAR(simExp(x), std::exp(x), 1e-14 * std::exp(x)) << x;
    for (double y = -3.0; y <= 3.0; y += 0.71) EXPECT_NEAR(simAtan2(y, x), std::atan2(y, x), 1e-14) << y << " " << x;
  }
  // The axis cases of atan2 must come out exact or within 1e-15, including the quadrant choice for
  // x < 0.
  EXPECT_EQ(simAtan2(0.0, 0.0), 0.0);
  EXPECT_NEAR(simAtan2(1.0, 0.0), kPi / 2, 1e-15);
  EXPECT_NEAR(simAtan2(-1.0, 0.0), -kPi / 2, 1e-15);
  EXPECT_NEAR(simAtan2(0.0, -1.0), kPi, 1e-15);
  // exp(-800) is about 1e-348, below the smallest double, so it must flush to exactly 0.
  EXPECT_EQ(simExp(-800.0), 0.0);
}

TEST(SimRandomTest, SequenceIsFixedAndUniformStaysInRange) {
  // Reference values of xoshiro256** seeded through splitmix64 with 0: a change
  // here changes every synthetic image.
  Random r(0);
  EXPECT_EQ(r.next(), 0x99EC5F36CB75F2B4ULL);
  EXPECT_EQ(r.next(), 0xBF6E1F784956452AULL);
  Random u(5);
  double sum = 0.0;
  for (int i = 0; i < 10000; ++i) {
    const double v = u.uniform();
    ASSERT_GE(v, 0.0);
    ASSERT_LT(v, 1.0);
    sum += v;
    // below(n) must return a value in [0, n).
    ASSERT_LT(u.below(7), 7U);
  }
  // The standard error of the mean is 0.2887 / 100, about 0.003, so the 0.02 tolerance is roughly
  // seven of them.
  EXPECT_NEAR(sum / 10000.0, 0.5, 0.02);
  // The two arguments are not interchangeable: swapping them must give another seed.
  EXPECT_NE(deriveSeed(1, 2), deriveSeed(2, 1));
}

TEST(SynthTest, SameSeedGivesSameBytesAndOtherSeedsDiffer) {
  const SynthSample& a = sampleOf(Material::kLive);
  // Rebuilding from the seed stored in the sample must reproduce it exactly.
  const SynthSample again = synthesizeSample(a.seed, Material::kLive);
  EXPECT_EQ(a.image.pixels, again.image.pixels);
  // The ground truth text, written with the sample, must match too, not just the pixels.
  EXPECT_EQ(groundTruthText(a.truth, &a), groundTruthText(again.truth, &again));
  ASSERT_EQ(a.image.rows, kSampleRows);
  ASSERT_EQ(a.image.cols, kSampleCols);

  // The neighbouring seed must give a different finger, not a shifted copy.
  const SynthSample other = synthesizeSample(a.seed + 1, Material::kLive);
  std::size_t differing = 0;
  for (std::size_t i = 0; i < a.image.pixels.size(); ++i) differing += a.image.pixels[i] != other.image.pixels[i];
  // More than half the pixels must differ, so the seed changes the whole image rather than a
  // corner.
  EXPECT_GT(differing, a.image.pixels.size() / 2);
  EXPECT_NE(a.fingerId, other.fingerId);
}

TEST(SynthTest, BytesAreTheSameOnEveryMachine) {
  // Fingerprint of one sample's bytes, made by a release build; the sanitizer
  // build and every other machine must agree. Update it only on purpose.
  const SynthSample& s = sampleOf(Material::kCast);
  // The hash is printed in hex so a mismatch shows the new value.
  EXPECT_EQ(fnv1a(s.image.pixels), 0x08E10ECDDB6F1281ULL) << std::hex << fnv1a(s.image.pixels);
}

// One sample per material, each checked against its own pixels.
class SynthMaterialTest : public ::testing::TestWithParam<Material> {};

TEST_P(SynthMaterialTest, GroundTruthOrientationAgreesWithTheImage) {
  const SynthSample& s = sampleOf(GetParam());
  int blocks = 0;
  // The error is averaged over the blocks the function counts, and that count is written to
  // blocks. Requiring over 150 blocks stops a near-empty comparison from passing.
  const double error = meanOrientationError(s.image, s.truth, &blocks);
  EXPECT_GT(blocks, 150);
  EXPECT_LT(error, 12.0);

  // Foreground blocks hold ridges; background surrounds them.
  const GroundTruth& t = s.truth;
  // Blocks are 15 pixels square; a 27 x 20 map therefore covers up to 405 x 300 pixels.
  ASSERT_EQ(t.blockRows, 27);
  ASSERT_EQ(t.blockCols, 20);
  double fgVariance = 0.0;
  double bgVariance = 0.0;
  int fg = 0;
  int bg = 0;
  for (int32_t i = 0; i < t.blockRows; ++i) {
    for (int32_t j = 0; j < t.blockCols; ++j) {
      double sum = 0.0;
      double squares = 0.0;
      int n = 0;
      // The bound against t.rows and t.cols clips a partial last block, so n counts only real
      // pixels.
      for (int32_t r = 15 * i; r < 15 * i + 15 && r < t.rows; ++r) {
        for (int32_t c = 15 * j; c < 15 * j + 15 && c < t.cols; ++c) {
          sum += s.image.at(r, c);
          squares += static_cast<double>(s.image.at(r, c)) * s.image.at(r, c);
          ++n;
        }
      }
      // Variance is computed as E[x^2] - E[x]^2; n is at least 1 because each block starts inside
      // the image.
      const double variance = squares / n - (sum / n) * (sum / n);
      // Row-major block index, matching the layout of the truth maps.
      const std::size_t b = static_cast<std::size_t>(i * t.blockCols + j);
      // A block is foreground exactly when it has a nonzero orientation and a nonzero period;
      // background has both at 0.
      EXPECT_EQ(t.foreground[b] != 0, t.orientation[b] != 0);
      EXPECT_EQ(t.foreground[b] != 0, t.periodTenths[b] != 0);
      if (t.foreground[b] != 0) {
        fgVariance += variance;
        ++fg;
        // Foreground periods must lie between 68 and 128.
        EXPECT_GE(t.periodTenths[b], 68);
        EXPECT_LE(t.periodTenths[b], 128);
      } else {
        bgVariance += variance;
        ++bg;
      }
    }
  }
  ASSERT_GT(bg, 30) << "the contact region must leave background around it";
  ASSERT_GT(fg, 150);
  // Mean foreground variance must exceed eight times the mean background variance, so ridges stand
  // clearly above the background.
  EXPECT_GT(fgVariance / fg, 8.0 * (bgVariance / bg));
  // The first and last blocks, two opposite corners of the frame, must be background.
  EXPECT_EQ(t.foreground[0], 0);
  EXPECT_EQ(t.foreground[static_cast<std::size_t>(t.blockRows * t.blockCols - 1)], 0);
  EXPECT_GE(t.meanPeriod, 7.0);
  EXPECT_LE(t.meanPeriod, 12.5);
}

TEST_P(SynthMaterialTest, PoresShowOnLiveFingersOnlyFaintOnGlossyAndNeverOnCastOrPrint) {
  const SynthSample& s = sampleOf(GetParam());
  EXPECT_EQ(s.truth.material, GetParam());
  switch (GetParam()) {
    case Material::kLive:
      // Live fingers need more than 80 pores, each inside the image with a radius between 0.5 and
      // 2.5.
      EXPECT_GT(s.truth.pores.size(), 80U);
      for (const ImagePore& p : s.truth.pores) {
        EXPECT_GE(p.x, 0.0);
        EXPECT_GE(p.y, 0.0);
        EXPECT_LT(p.x, s.image.cols);
        EXPECT_LT(p.y, s.image.rows);
        EXPECT_GT(p.radius, 0.5);
        EXPECT_LT(p.radius, 2.5);
      }
      break;
    case Material::kGlossy:
      // Moulding leaves at most smeared pores: wide and faint.
      for (const ImagePore& p : s.truth.pores) {
        EXPECT_GT(p.radius, 1.5);
        EXPECT_LT(p.strength, 0.45);
      }
      break;
    default:
      // Cast replicas carry no pores, or at most faint smeared ones.
      for (const ImagePore& p : s.truth.pores) {
        EXPECT_GT(p.radius, 1.3);
        EXPECT_LT(p.strength, 0.45);
      }
      break;
  }
}

// One instance per material in kAllMaterials, named by materialName.
INSTANTIATE_TEST_SUITE_P(Materials, SynthMaterialTest, ::testing::ValuesIn(kAllMaterials),
                         [](const ::testing::TestParamInfo<Material>& param) {
                           return std::string(materialName(param.param));
                         });

// A noiseless live style with every pore open, for comparisons.
ImpressionStyle cleanLiveStyle() {
  // The fixed seed makes each call return the same style, so tests that call it twice compare like
  // with like.
  Random random(3);
  ImpressionStyle style = drawStyle(Material::kLive, random);
  // Zero noise and fully visible pores mean two renders differ only in what a test changes
  // afterwards.
  style.noiseSigma = 0.0;
  style.poreVisibility = 1.0;
  style.poreContrast = 0.9;
  return style;
}

TEST(ImpressionTest, PoresAreBrightSpotsOnTheRidges) {
  const Finger& finger = sharedFinger();
  ImpressionStyle style = cleanLiveStyle();
  GreyImage with(kSampleRows, kSampleCols);
  GroundTruth truth;
  // Both renders use seed 9, so the only difference is poreVisibility.
  renderImpression(finger, Placement{}, style, 9, with, &truth);
  style.poreVisibility = 0.0;
  GreyImage without(kSampleRows, kSampleCols);
  renderImpression(finger, Placement{}, style, 9, without, nullptr);
  ASSERT_GT(truth.pores.size(), 80U);
  double lift = 0.0;
  for (const ImagePore& p : truth.pores) {
    // Adding 0.5 and flooring rounds the pore centre to its nearest pixel.
    const int32_t r = static_cast<int32_t>(std::floor(p.y + 0.5));
    const int32_t c = static_cast<int32_t>(std::floor(p.x + 0.5));
    lift += static_cast<double>(with.at(r, c)) - without.at(r, c);
  }
  // Pores must brighten their centre pixel by more than 20 grey levels on average.
  EXPECT_GT(lift / static_cast<double>(truth.pores.size()), 20.0);
}

TEST(ImpressionTest, TwoImpressionsOfOneFingerShareRidgesAndPores) {
  const Finger& finger = sharedFinger();
  const ImpressionStyle style = cleanLiveStyle();
  Placement first;
  Placement second;
  second.offsetX = 10.0;
  second.offsetY = -6.0;
  GreyImage a(kSampleRows, kSampleCols);
  GreyImage b(kSampleRows, kSampleCols);
  GroundTruth ta;
  GroundTruth tb;
  renderImpression(finger, first, style, 21, a, &ta);
  renderImpression(finger, second, style, 22, b, &tb);
  // Pixel (r, c) of the first is pixel (r - 6, c + 10) of the second.
  double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
  int n = 0;
  // A 100 x 100 window whose shifted partner, rows 144 to 243 and columns 110 to 209, stays inside
  // the second image.
  for (int32_t r = 150; r < 250; ++r) {
    for (int32_t c = 100; c < 200; ++c) {
      const double x = a.at(r, c);
      const double y = b.at(r - 6, c + 10);
      sa += x;
      sb += y;
      saa += x * x;
      sbb += y * y;
      sab += x * y;
      ++n;
    }
  }
  const double cov = sab / n - (sa / n) * (sb / n);
  // Pearson correlation of the two windows.
  const double corr = cov / std::sqrt((saa / n - (sa / n) * (sa / n)) * (sbb / n - (sb / n) * (sb / n)));
  EXPECT_GT(corr, 0.75);  // each impression has its own moisture, roughness and pores
  // Every pore of the first, shifted, is a pore of the second.
  int matched = 0;
  int interior = 0;
  for (const ImagePore& p : ta.pores) {
    // Only pores well inside the window are counted, so their shifted twins fall inside the second
    // frame too.
    if (p.x < 120 || p.x > 180 || p.y < 170 || p.y > 230) continue;
    ++interior;
    for (const ImagePore& q : tb.pores) {
      // The match must be exact to 1e-6: placement moves pores by exactly the offset.
      if (std::fabs(q.x - (p.x + 10.0)) < 1e-6 && std::fabs(q.y - (p.y - 6.0)) < 1e-6) {
        ++matched;
        break;
      }
    }
  }
  EXPECT_GT(interior, 5);
  EXPECT_EQ(matched, interior);

  // Another finger does not correlate.
  const Finger stranger(54321, PatternClass::kRightLoop);
  GreyImage c(kSampleRows, kSampleCols);
  renderImpression(stranger, first, style, 21, c, nullptr);
  // Only the sums for the new image are reset. sa, saa and n carry over, because the window over a
  // is the same.
  sab = 0;
  sb = 0;
  sbb = 0;
  for (int32_t r = 150; r < 250; ++r) {
    for (int32_t col = 100; col < 200; ++col) {
      const double x = a.at(r, col);
      const double y = c.at(r, col);
      sb += y;
      sbb += y * y;
      sab += x * y;
    }
  }
  const double cov2 = sab / n - (sa / n) * (sb / n);
  // The absolute correlation with another finger must stay under 0.3.
  EXPECT_LT(std::fabs(cov2 / std::sqrt((saa / n - (sa / n) * (sa / n)) * (sbb / n - (sb / n) * (sb / n)))), 0.3);
}

TEST(ImpressionTest, RotationTurnsTheGroundTruthOrientation) {
  const Finger& finger = sharedFinger();
  const ImpressionStyle style = cleanLiveStyle();
  Placement turned;
  // Turning the finger 30 degrees must turn the ground truth with it, or the orientation error
  // would grow.
  turned.rotationDegrees = 30.0;
  GreyImage image(kSampleRows, kSampleCols);
  GroundTruth truth;
  renderImpression(finger, turned, style, 5, image, &truth);
  int blocks = 0;
  EXPECT_LT(meanOrientationError(image, truth, &blocks), 12.0);
  EXPECT_GT(blocks, 150);
}

TEST(ImpressionTest, RendersIntoAnySize) {
  const Finger& finger = sharedFinger();
  const ImpressionStyle style = cleanLiveStyle();
  struct Case {
    int32_t rows, cols, blockRows, blockCols;
  };
  // Block counts round up over 15-pixel blocks: 520 / 15 = 34.7 gives 35, 640 gives 43, 31 gives
  // 3, and a single pixel gives 1.
  for (const Case& k : {Case{1, 1, 1, 1}, Case{31, 16, 3, 2}, Case{520, 640, 35, 43}}) {
    GreyImage image(k.rows, k.cols);
    GroundTruth truth;
    renderImpression(finger, Placement{}, style, 1, image, &truth);
    EXPECT_EQ(image.pixels.size(), static_cast<std::size_t>(k.rows * k.cols));
    EXPECT_EQ(truth.blockRows, k.blockRows);
    EXPECT_EQ(truth.blockCols, k.blockCols);
    EXPECT_EQ(truth.orientation.size(), static_cast<std::size_t>(k.blockRows * k.blockCols));
  }
  // A default image has no pixels; rendering into it must produce nothing.
  GreyImage empty;
  renderImpression(finger, Placement{}, style, 1, empty, nullptr);
  EXPECT_TRUE(empty.pixels.empty());
  // A negative size is an empty image, not a huge allocation.
  GreyImage negative;
  negative.rows = -4;
  negative.cols = 10;
  GroundTruth truth;
  renderImpression(finger, Placement{}, style, 1, negative, &truth);
  EXPECT_TRUE(negative.pixels.empty());
  // The negative dimension is reset to 0, and the truth map comes out empty as well.
  EXPECT_EQ(negative.rows, 0);
  EXPECT_EQ(truth.blockRows, 0);
}

TEST(SynthTest, MaterialsAlternateAndBalance) {
  // The live mix returns live whatever the index.
  EXPECT_EQ(sampleMaterial(SampleMix::kLive, 5), Material::kLive);
  int counts[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  // Over 32 indices of the mixed setting, half are live, and each of the eight other materials
  // appears exactly twice. counts holds one slot per material value, 0 to 8.
  for (uint64_t i = 0; i < 32; ++i) ++counts[static_cast<int>(sampleMaterial(SampleMix::kBoth, i))];
  EXPECT_EQ(counts[0], 16);
  for (int m = 1; m < 9; ++m) EXPECT_EQ(counts[m], 2) << materialName(static_cast<Material>(m));
  // Index 1 gives glossy, index 2 gives live: live and artificial alternate with the index.
  EXPECT_EQ(sampleMaterial(SampleMix::kBoth, 1), Material::kGlossy);
  const std::vector<Material> two = {Material::kLatex, Material::kClay};
  // Given an explicit list, the artificial choice comes from it: index 3 picks clay from latex and
  // clay.
  EXPECT_EQ(sampleMaterial(SampleMix::kArtificial, 3, two), Material::kClay);
  EXPECT_EQ(sampleMaterial(SampleMix::kBoth, 2, two), Material::kLive);
  // The artificial mix never gives live.
  for (uint64_t i = 0; i < 6; ++i) EXPECT_NE(sampleMaterial(SampleMix::kArtificial, i), Material::kLive);
}

TEST(SynthTest, GroundTruthTextReadsBack) {
  const SynthSample& s = sampleOf(Material::kLive);
  const std::string text = groundTruthText(s.truth, &s);
  GroundTruth back;
  ASSERT_TRUE(parseGroundTruthText(text, back));
  EXPECT_EQ(back.material, Material::kLive);
  EXPECT_EQ(back.pattern, s.truth.pattern);
  EXPECT_EQ(back.fingerSeed, s.truth.fingerSeed);
  EXPECT_EQ(back.foreground, s.truth.foreground);
  EXPECT_EQ(back.orientation, s.truth.orientation);
  EXPECT_EQ(back.periodTenths, s.truth.periodTenths);
  ASSERT_EQ(back.pores.size(), s.truth.pores.size());
  // Pore coordinates and the mean period come back within 0.005, so the text need not hold every
  // digit.
  EXPECT_NEAR(back.pores.back().x, s.truth.pores.back().x, 0.005);
  EXPECT_NEAR(back.meanPeriod, s.truth.meanPeriod, 0.005);
  // Written again, it gives the same text.
  EXPECT_EQ(groundTruthText(back), groundTruthText(s.truth));

  struct Broken {
    std::string from, to;
  };
  // Each case breaks one part of the text: the header, the material, the block count, a map name
  // or a key name.
  for (const Broken& b : {Broken{"# ridgekit", "# other"}, Broken{"material live", "material wood"},
                          Broken{"blocks 27 20", "blocks 27 21"}, Broken{"\norientation\n", "\norientations\n"},
                          Broken{"pattern ", "shape "}}) {
    std::string bad = text;
    // find must succeed. A from string missing from the text would make replace throw
    // std::out_of_range instead of testing the parser.
    bad.replace(bad.find(b.from), b.from.size(), b.to);
    EXPECT_FALSE(parseGroundTruthText(bad, back)) << b.to;
  }
  // Truncated text, a trailing extra line and empty text must all be rejected.
  EXPECT_FALSE(parseGroundTruthText(text.substr(0, text.size() / 2), back));
  EXPECT_FALSE(parseGroundTruthText(text + "1 2 3 4\n", back));
  EXPECT_FALSE(parseGroundTruthText("", back));
}

TEST(SynthTest, GroundTruthTextListsMapsAndPores) {
  const SynthSample& s = sampleOf(Material::kLive);
  const std::string text = groundTruthText(s.truth, &s);
  EXPECT_NE(text.find("label 1\n"), std::string::npos);
  EXPECT_NE(text.find("material live\n"), std::string::npos);
  EXPECT_NE(text.find("blocks 27 20\n"), std::string::npos);
  EXPECT_NE(text.find("\norientation\n"), std::string::npos);
  EXPECT_NE(text.find("\npores " + std::to_string(s.truth.pores.size()) + "\n"), std::string::npos);
  std::size_t lines = 0;
  for (const char ch : text) lines += ch == '\n';
  // 13 header lines, three maps of 27 rows with their names, the pores and the artefacts, each with their count.
  EXPECT_EQ(lines, 13 + 3 * 28 + 1 + s.truth.pores.size() + 1 + s.truth.artefacts.size());
  GroundTruth printed;
  printed.material = Material::kPrinted;
  // A default truth with the printed material must be written as label 0 and class artificial.
  const std::string artificial = groundTruthText(printed);
  EXPECT_NE(artificial.find("label 0\n"), std::string::npos);
  EXPECT_NE(artificial.find("class artificial\n"), std::string::npos);
  EXPECT_NE(artificial.find("material printed\n"), std::string::npos);
}

}  // namespace
}  // namespace ridgekit::sim

namespace ridgekit::sim {
namespace {

TEST(ImpressionTest, ScaleRendersForOtherResolutions) {
  const Finger& finger = sharedFinger();
  const ImpressionStyle style = cleanLiveStyle();
  GreyImage base(kSampleRows, kSampleCols);
  GroundTruth baseTruth;
  renderImpression(finger, Placement{}, style, 4, base, &baseTruth);
  Placement larger;
  // At scale 1.5 the ridges must widen by the same factor, within 5 %. The 600 x 450 frame holds
  // 40 x 30 = 1200 blocks, hence the higher block floor.
  larger.scale = 1.5;
  GreyImage image(600, 450);
  GroundTruth truth;
  renderImpression(finger, larger, style, 4, image, &truth);
  EXPECT_NEAR(truth.meanPeriod, 1.5 * baseTruth.meanPeriod, 0.05 * baseTruth.meanPeriod);
  int blocks = 0;
  EXPECT_LT(meanOrientationError(image, truth, &blocks), 12.0);
  EXPECT_GT(blocks, 300);
}

}  // namespace
}  // namespace ridgekit::sim

namespace ridgekit::sim {
namespace {

// One sample per sensor style, in a material of its own: the frame is the
// style's, the same seed gives the same bytes, and the bytes are those a
// release build made (every machine and the Windows build must agree; update
// the table only on purpose).
struct StyleCase {
  SensorStyleId sensor;
  Material material;
  // Expected hash of the pixel bytes for this sensor and material.
  uint64_t bytes;
};

class SynthSensorStyleTest : public ::testing::TestWithParam<StyleCase> {};

TEST_P(SynthSensorStyleTest, FramesAreTheStylesAndBytesRepeat) {
  const StyleCase& k = GetParam();
  const SensorStyle& style = sensorStyle(k.sensor);
  // Two independent builds from one seed must give the same bytes.
  const SynthSample a = synthesizeSample(sampleSeed(31, 5), k.material, k.sensor);
  const SynthSample b = synthesizeSample(sampleSeed(31, 5), k.material, k.sensor);
  ASSERT_EQ(a.image.rows, style.rows);
  ASSERT_EQ(a.image.cols, style.cols);
  EXPECT_EQ(a.image.pixels, b.image.pixels);
  EXPECT_EQ(a.truth.sensor, k.sensor);
  EXPECT_EQ(a.truth.material, k.material);
  EXPECT_EQ(fnv1a(a.image.pixels), k.bytes) << std::hex << fnv1a(a.image.pixels);
  // The ridge period follows the style's resolution and the size of its fingers.
  const Range size = placementRanges(k.sensor).fingerScale;
  // Bounds are 7 to 12 times the style's scale and the finger scale range, with 5 % slack. For
  // example, scale 1 and lo 0.9 give at least 5.985.
  EXPECT_GE(a.truth.meanPeriod, 7.0 * style.scale() * size.lo * 0.95);
  EXPECT_LE(a.truth.meanPeriod, 12.0 * style.scale() * size.hi * 1.05);
  GroundTruth back;
  ASSERT_TRUE(parseGroundTruthText(groundTruthText(a.truth, &a), back));
  EXPECT_EQ(back.sensor, k.sensor);
  EXPECT_EQ(back.artefacts.size(), a.truth.artefacts.size());
}

INSTANTIATE_TEST_SUITE_P(
    Styles, SynthSensorStyleTest,
    ::testing::Values(StyleCase{SensorStyleId::kReader, Material::kLive, 0x680965F6EC3A4B8CULL},
                      StyleCase{SensorStyleId::kReader, Material::kGelatine, 0x2001DC7A27BE29F7ULL},
                      StyleCase{SensorStyleId::kOpticalGrey, Material::kLive, 0xEDA1126D4E25B176ULL},
                      StyleCase{SensorStyleId::kOpticalGrey, Material::kClay, 0xEC188FC86ADE869DULL},
                      StyleCase{SensorStyleId::kOpticalGrey, Material::kWoodGlue, 0x03C4E0A7DCC76193ULL},
                      StyleCase{SensorStyleId::kOpticalWhite, Material::kGelatine, 0x18FCE3C17B6129A9ULL},
                      StyleCase{SensorStyleId::kOpticalLong, Material::kLatex, 0x6BA14EF14E875365ULL},
                      StyleCase{SensorStyleId::kCapacitive, Material::kSilicone, 0xE78358FFCC30C5FFULL}),
    [](const ::testing::TestParamInfo<StyleCase>& param) {
      // Dashes become underscores because gtest parameter names may hold only letters, digits and
      // underscores.
      std::string name = std::string(sensorStyle(param.param.sensor).name) + "_" + materialName(param.param.material);
      for (char& ch : name) ch = ch == '-' ? '_' : ch;
      return name;
    });

TEST(SensorStyleTest, NamesAndNearestStyle) {
  for (const SensorStyleId id : kSensorStyles) {
    // Each style's name must look up back to the same id.
    const auto back = sensorStyleNamed(sensorStyle(id).name);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, id);
    // A style's own dpi and frame size must be nearest to itself.
    EXPECT_EQ(closestSensorStyle(sensorStyle(id).dpi, sensorStyle(id).rows, sensorStyle(id).cols), id);
  }
  // The lookup takes whole names only, so a bare prefix matches nothing.
  EXPECT_FALSE(sensorStyleNamed("optical").has_value());
  // Frames of the common optical sensors, at the resolutions their images state.
  EXPECT_EQ(closestSensorStyle(569, 372, 312), SensorStyleId::kOpticalGrey);
  EXPECT_EQ(closestSensorStyle(500, 374, 388), SensorStyleId::kOpticalWhite);
  EXPECT_EQ(closestSensorStyle(569, 560, 296), SensorStyleId::kOpticalLong);
  EXPECT_EQ(closestSensorStyle(500, 400, 300), SensorStyleId::kReader);
  Material m = Material::kLive;
  // On success the found material is written through the pointer.
  EXPECT_TRUE(materialNamed("wood_glue", &m));
  EXPECT_EQ(m, Material::kWoodGlue);
  EXPECT_FALSE(materialNamed("wood", &m));
}

int countOf(const GroundTruth& truth, ArtefactKind kind) {
  int n = 0;
  for (const Artefact& a : truth.artefacts) n += a.kind == kind ? 1 : 0;
  return n;
}

// Mean over points of a line artefact's middle half of the largest brightening
// against another image within two pixels (the drawn line is jagged).
double lineLift(const Artefact& a, const GreyImage& with, const GreyImage& without) {
  double sum = 0.0;
  int n = 0;
  for (int k = 0; k <= 20; ++k) {
    // t runs from 0.25 to 0.75 in 21 steps, the middle half of the segment.
    const double t = 0.25 + 0.5 * k / 20.0;
    const int32_t r0 = static_cast<int32_t>(std::floor(a.y0 + t * (a.y1 - a.y0) + 0.5));
    const int32_t c0 = static_cast<int32_t>(std::floor(a.x0 + t * (a.x1 - a.x0) + 0.5));
    // Points whose 5 x 5 neighbourhood would leave the image are skipped.
    if (r0 < 2 || c0 < 2 || r0 + 2 >= with.rows || c0 + 2 >= with.cols) continue;
    int best = 0;
    for (int32_t r = r0 - 2; r <= r0 + 2; ++r) {
      // best starts at 0, so a darker neighbourhood counts as no lift rather than a negative one.
      for (int32_t c = c0 - 2; c <= c0 + 2; ++c) best = std::max(best, with.at(r, c) - without.at(r, c));
    }
    sum += best;
    ++n;
  }
  // Returns 0 when every point was skipped, which fails the caller's threshold.
  return n > 0 ? sum / n : 0.0;
}

TEST(ImpressionTest, ArtefactsAppearWhereTheStyleAsksAndBrightenTheRidges) {
  const Finger& finger = sharedFinger();
  ImpressionStyle style = cleanLiveStyle();
  // Every artefact source is off, so the plain render has no artefacts and is the baseline.
  style.poreVisibility = 0.0;
  style.creases = 0;
  style.scars = 0;
  style.cracks = 0;
  style.dust = 0.0;
  style.bubbleDensity = 0.0;
  style.dryness = 0.0;
  GreyImage plain(kSampleRows, kSampleCols);
  GroundTruth plainTruth;
  // Seed 12 is reused for all three renders, so only the artefact settings differ between them.
  renderImpression(finger, Placement{}, style, 12, plain, &plainTruth);
  EXPECT_TRUE(plainTruth.artefacts.empty());

  // Creases and scars alone: bright lines through the ridges, lighter than the
  // same pixels without them.
  style.creases = 3;
  style.scars = 2;
  GreyImage lined(kSampleRows, kSampleCols);
  GroundTruth linedTruth;
  renderImpression(finger, Placement{}, style, 12, lined, &linedTruth);
  EXPECT_EQ(countOf(linedTruth, ArtefactKind::kCrease), 3);
  EXPECT_EQ(countOf(linedTruth, ArtefactKind::kScar), 2);
  for (const Artefact& a : linedTruth.artefacts) {
    // Each crease and scar must brighten its line by more than 25 grey levels over the plain
    // render.
    EXPECT_GT(lineLift(a, lined, plain), 25.0) << artefactName(a.kind) << " at " << a.x0 << "," << a.y0;
  }

  style.cracks = 4;
  style.dust = 2.0;  // 24 specks in 120 000 pixels
  style.bubbleDensity = 3.0;
  GreyImage marked(kSampleRows, kSampleCols);
  GroundTruth truth;
  renderImpression(finger, Placement{}, style, 12, marked, &truth);
  EXPECT_EQ(countOf(truth, ArtefactKind::kCrease), 3);
  EXPECT_EQ(countOf(truth, ArtefactKind::kScar), 2);
  EXPECT_EQ(countOf(truth, ArtefactKind::kCrack), 4);
  // Dust count follows the density exactly; bubbles only get a lower bound.
  EXPECT_EQ(countOf(truth, ArtefactKind::kDust), 24);
  EXPECT_GT(countOf(truth, ArtefactKind::kBubble), 5);
}

TEST(ImpressionTest, IncipientRidgesDarkenValleysAndDistortionMovesRidges) {
  const Finger& finger = sharedFinger();
  ImpressionStyle style = cleanLiveStyle();
  style.poreVisibility = 0.0;
  // Pores and ridge texture are off so the sums below see only the incipient ridges.
  style.ridgeTexture = 0.0;
  GreyImage plain(kSampleRows, kSampleCols);
  renderImpression(finger, Placement{}, style, 4, plain, nullptr);
  style.incipient = 0.8;
  GreyImage incipient(kSampleRows, kSampleCols);
  renderImpression(finger, Placement{}, style, 4, incipient, nullptr);
  double sumPlain = 0.0;
  double sumIncipient = 0.0;
  for (std::size_t i = 0; i < plain.pixels.size(); ++i) {
    sumPlain += plain.pixels[i];
    sumIncipient += incipient.pixels[i];
  }
  // Incipient ridges must darken the image by more than half a grey level per pixel on average.
  EXPECT_LT(sumIncipient, sumPlain - 0.5 * static_cast<double>(plain.pixels.size()));

  Placement distorted;
  distorted.distortion = 14.0;
  GreyImage moved(kSampleRows, kSampleCols);
  // Same style as the incipient render, so moved and incipient differ only in the placement's
  // distortion.
  renderImpression(finger, distorted, style, 4, moved, nullptr);
  // The centre hardly moves; the rim does.
  int centreChanged = 0;
  int rimChanged = 0;
  for (int32_t r = 0; r < 20; ++r) {
    for (int32_t c = 0; c < 20; ++c) {
      // Two 20 x 20 windows in columns 140 to 159: rows 190 to 209 for the centre and rows 300 to
      // 319 for the rim. Each counts pixels that changed by more than 40.
      centreChanged += std::abs(moved.at(190 + r, 140 + c) - incipient.at(190 + r, 140 + c)) > 40 ? 1 : 0;
      rimChanged += std::abs(moved.at(300 + r, 140 + c) - incipient.at(300 + r, 140 + c)) > 40 ? 1 : 0;
    }
  }
  // Fewer than 20 of 400 pixels may change at the centre; more than 40 must change at the rim.
  EXPECT_LT(centreChanged, 20);
  EXPECT_GT(rimChanged, 40);
}

}  // namespace
}  // namespace ridgekit::sim

namespace ridgekit::sim {
namespace {

// Correlation of two impressions' pixels at the same finger points (a disc
// around the finger's centre), aligned on their ground-truth placements.
double alignedCorrelation(const SynthSample& a, const SynthSample& b) {
  double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
  int n = 0;
  // Maps a finger point into the sample's image through its placement and rounds to a pixel.
  // Points outside the frame return false and are left out.
  const auto pixel = [](const SynthSample& s, double fx, double fy, int* value) {
    double x = 0.0;
    double y = 0.0;
    imagePointOf(s.truth.placement, s.image.rows, s.image.cols, fx, fy, &x, &y);
    const int32_t r = static_cast<int32_t>(std::floor(y + 0.5));
    const int32_t c = static_cast<int32_t>(std::floor(x + 0.5));
    if (r < 0 || c < 0 || r >= s.image.rows || c >= s.image.cols) return false;
    *value = s.image.at(r, c);
    return true;
  };
  // A disc of radius 45 on a unit grid, about 6360 points; only points visible in both images
  // count.
  for (double fy = -45.0; fy <= 45.0; fy += 1.0) {
    for (double fx = -45.0; fx <= 45.0; fx += 1.0) {
      int va = 0;
      int vb = 0;
      if (fx * fx + fy * fy > 45.0 * 45.0 || !pixel(a, fx, fy, &va) || !pixel(b, fx, fy, &vb)) continue;
      sa += va;
      sb += vb;
      saa += static_cast<double>(va) * va;
      sbb += static_cast<double>(vb) * vb;
      sab += static_cast<double>(va) * vb;
      ++n;
    }
  }
  // Under 1000 shared points give 0, too few for a correlation to mean anything.
  if (n < 1000) return 0.0;
  const double cov = sab / n - (sa / n) * (sb / n);
  return cov / std::sqrt((saa / n - (sa / n) * (sa / n)) * (sbb / n - (sb / n) * (sb / n)));
}

// Only these four kinds belong to the finger or replica and should repeat across impressions;
// others such as dust and smears do not count.
bool isMark(ArtefactKind kind) {
  return kind == ArtefactKind::kCrease || kind == ArtefactKind::kScar || kind == ArtefactKind::kCrack ||
         kind == ArtefactKind::kBubble;
}

struct ImpressionCase {
  SensorStyleId sensor;
  Material material;
  int minMarks;  // creases, scars, cracks and bubbles the finger or replica shows at least
};

class SynthImpressionTest : public ::testing::TestWithParam<ImpressionCase> {};

TEST_P(SynthImpressionTest, ImpressionsShareTheFingerAndItsMarksButAreCapturedAnew) {
  const ImpressionCase& k = GetParam();
  const uint64_t seed = sampleSeed(41, 3);
  // Impressions 0 and 1 share the finger seed; again rebuilds impression 1 to check it repeats.
  const SynthSample a = synthesizeImpression(seed, 0, k.material, k.sensor);
  const SynthSample b = synthesizeImpression(seed, 1, k.material, k.sensor);
  const SynthSample again = synthesizeImpression(seed, 1, k.material, k.sensor);
  EXPECT_EQ(b.image.pixels, again.image.pixels);
  EXPECT_EQ(groundTruthText(b.truth, &b), groundTruthText(again.truth, &again));
  // The text numbers impressions from one, so index 1 is written as impression 2.
  EXPECT_NE(groundTruthText(b.truth, &b).find("\nimpression 2\n"), std::string::npos);
  ASSERT_EQ(a.image.rows, sensorStyle(k.sensor).rows);
  ASSERT_EQ(b.image.cols, sensorStyle(k.sensor).cols);

  // One finger, one size on the sensor, placed and pressed anew.
  EXPECT_EQ(a.fingerId, b.fingerId);
  EXPECT_EQ(a.truth.pattern, b.truth.pattern);
  // The scale is a property of the finger on this sensor and stays the same; offset and pressure
  // are drawn anew.
  EXPECT_EQ(a.truth.placement.scale, b.truth.placement.scale);
  EXPECT_NE(a.truth.placement.offsetX, b.truth.placement.offsetX);
  EXPECT_NE(a.truth.placement.pressure, b.truth.placement.pressure);
  std::size_t differing = 0;
  for (std::size_t i = 0; i < a.image.pixels.size(); ++i) differing += a.image.pixels[i] != b.image.pixels[i];
  EXPECT_GT(differing, a.image.pixels.size() / 2);

  // Aligned on the ground truth, the ridges agree (0.4 to 0.9: each capture
  // has its own stretch, pressure and moisture); another finger's do not (0.0
  // to 0.05).
  const SynthSample stranger = synthesizeImpression(sampleSeed(41, 4), 1, k.material, k.sensor);
  EXPECT_GT(alignedCorrelation(a, b), 0.3) << "stranger " << alignedCorrelation(a, stranger);
  EXPECT_LT(std::fabs(alignedCorrelation(a, stranger)), 0.15) << "same " << alignedCorrelation(a, b);

  // Every mark of the second impression that falls into the first frame lies
  // at the same finger point there.
  int marks = 0;
  for (const Artefact& m : b.truth.artefacts) {
    if (!isMark(m.kind)) continue;
    double fx = 0.0;
    double fy = 0.0;
    // Each mark of b is taken from its image point back to the finger, then forward into a's
    // image.
    fingerPointOf(b.truth.placement, b.image.rows, b.image.cols, m.x0, m.y0, &fx, &fy);
    double x = 0.0;
    double y = 0.0;
    imagePointOf(a.truth.placement, a.image.rows, a.image.cols, fx, fy, &x, &y);
    // Marks that land outside a's frame are not counted.
    if (x < 0.0 || y < 0.0 || x >= a.image.cols || y >= a.image.rows) continue;
    ++marks;
    bool found = false;
    for (const Artefact& n : a.truth.artefacts) {
      // The kind must match, and the position must agree within 0.05 pixel.
      if (n.kind == m.kind && std::fabs(n.x0 - x) < 0.05 && std::fabs(n.y0 - y) < 0.05) found = true;
    }
    EXPECT_TRUE(found) << artefactName(m.kind) << " at " << m.x0 << "," << m.y0;
  }
  // minMarks keeps the loop from passing vacuously on a finger with no visible marks.
  EXPECT_GE(marks, k.minMarks);
}

INSTANTIATE_TEST_SUITE_P(Styles, SynthImpressionTest,
                         ::testing::Values(ImpressionCase{SensorStyleId::kOpticalGrey, Material::kLive, 0},
                                           ImpressionCase{SensorStyleId::kReader, Material::kCast, 5},
                                           ImpressionCase{SensorStyleId::kOpticalLong, Material::kLatex, 1},
                                           ImpressionCase{SensorStyleId::kOpticalWhite, Material::kWoodGlue, 3},
                                           ImpressionCase{SensorStyleId::kCapacitive, Material::kSilicone, 3}),
                         [](const ::testing::TestParamInfo<ImpressionCase>& param) {
                           std::string name = std::string(sensorStyle(param.param.sensor).name) + "_" +
                                              materialName(param.param.material);
                           for (char& ch : name) ch = ch == '-' ? '_' : ch;
                           return name;
                         });

// Distance of (x, y) from the segment of a line artefact.
double distanceTo(const Artefact& a, double x, double y) {
  const double dx = a.x1 - a.x0;
  const double dy = a.y1 - a.y0;
  const double length2 = dx * dx + dy * dy;
  // Projects the point onto the segment and clamps to its ends; a zero-length segment measures to
  // its start. For (0,0)-(10,0) and the point (15,3), t = 1.5 clamps to 1, giving 5.83.
  double t = length2 > 0.0 ? ((x - a.x0) * dx + (y - a.y0) * dy) / length2 : 0.0;
  t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
  return std::hypot(x - (a.x0 + t * dx), y - (a.y0 + t * dy));
}

TEST(ImpressionTest, SmearsDarkenStreaksOnTheGlassAndLeaveTheRestAlone) {
  const Finger& finger = sharedFinger();
  ImpressionStyle style = cleanLiveStyle();
  style.noiseSigma = 2.0;  // the smears draw from a stream of their own: noise stays where it was
  GreyImage plain(kSampleRows, kSampleCols);
  GroundTruth plainTruth;
  renderImpression(finger, Placement{}, style, 15, plain, &plainTruth);
  EXPECT_EQ(countOf(plainTruth, ArtefactKind::kSmear), 0);

  style.smears = 3;
  style.smearDarkness = 0.6;
  GreyImage smeared(kSampleRows, kSampleCols);
  GroundTruth truth;
  renderImpression(finger, Placement{}, style, 15, smeared, &truth);
  ASSERT_EQ(countOf(truth, ArtefactKind::kSmear), 3);
  GroundTruth back;
  ASSERT_TRUE(parseGroundTruthText(groundTruthText(truth), back));
  EXPECT_EQ(countOf(back, ArtefactKind::kSmear), 3);

  for (const Artefact& s : truth.artefacts) {
    if (s.kind != ArtefactKind::kSmear) continue;
    // Each smear must be longer than 100 pixels.
    EXPECT_GT(std::hypot(s.x1 - s.x0, s.y1 - s.y0), 100.0);
    // Darker along the first half of its length, where the residue is thick.
    double sum = 0.0;
    int n = 0;
    for (int k = 0; k <= 40; ++k) {
      // Samples t from 0.1 to 0.5 along the smear.
      const double t = 0.1 + 0.4 * k / 40.0;
      const int32_t r = static_cast<int32_t>(std::floor(s.y0 + t * (s.y1 - s.y0) + 0.5));
      const int32_t c = static_cast<int32_t>(std::floor(s.x0 + t * (s.x1 - s.x0) + 0.5));
      if (r < 0 || c < 0 || r >= plain.rows || c >= plain.cols) continue;
      // Plain minus smeared is positive where the smear darkened the pixel.
      sum += plain.at(r, c) - smeared.at(r, c);
      ++n;
    }
    ASSERT_GT(n, 5);
    EXPECT_GT(sum / n, 8.0) << "smear from " << s.x0 << "," << s.y0;
  }
  // Away from the smears (past their width and the blur), not a pixel changes.
  int away = 0;
  for (int32_t r = 0; r < plain.rows; ++r) {
    for (int32_t c = 0; c < plain.cols; ++c) {
      bool near = false;
      // Distance is taken to every artefact, not just smears, with 6 pixels beyond each one's
      // width.
      for (const Artefact& s : truth.artefacts) near = near || distanceTo(s, c, r) < s.width + 6.0;
      if (near) continue;
      ++away;
      // Away from every artefact the pixels must be identical, which holds only if smears leave
      // the shared noise stream untouched.
      ASSERT_EQ(plain.at(r, c), smeared.at(r, c)) << r << "," << c;
    }
  }
  // More than a quarter of the image must lie away from all artefacts, or the equality check would
  // prove little.
  EXPECT_GT(away, plain.rows * plain.cols / 4);
}

TEST(CalibrationTest, SmearsAreDrawnOnTheOpticalStylesOnly) {
  for (const SensorStyleId sensor : kSensorStyles) {
    // The generator is reseeded for each sensor, so every style is judged on the same draws.
    Random random(8);
    int smeared = 0;
    for (int i = 0; i < 400; ++i) {
      // Alternates live and gelatine to cover both kinds of material.
      const ImpressionStyle style = drawStyle(i % 2 == 0 ? Material::kLive : Material::kGelatine, sensor, random);
      if (style.smears > 0) {
        ++smeared;
        EXPECT_GT(style.smearDarkness, 0.0);
        // Drawn darkness lies in (0, 0.35].
        EXPECT_LE(style.smearDarkness, 0.35);
      }
    }
    const bool optical = sensor == SensorStyleId::kOpticalGrey || sensor == SensorStyleId::kOpticalWhite ||
                         sensor == SensorStyleId::kOpticalLong;
    if (optical) {
      // Optical styles draw smears in more than 40 and fewer than 240 of 400 impressions; other
      // styles draw none.
      EXPECT_GT(smeared, 40) << sensorStyle(sensor).name;
      EXPECT_LT(smeared, 240) << sensorStyle(sensor).name;
    } else {
      EXPECT_EQ(smeared, 0) << sensorStyle(sensor).name;
    }
  }
}

TEST(ImpressionTest, TopShadePlatenGrainAndWhiteLevelShowWhereTheStyleAsks) {
  const Finger& finger = sharedFinger();
  const ImpressionStyle style = cleanLiveStyle();  // no noise: every change below is the sensor's
  GreyImage plain(kSampleRows, kSampleCols);
  renderImpression(finger, Placement{}, style, 21, plain, nullptr);
  const auto rowSum = [](const GreyImage& image, int32_t r) {
    double sum = 0.0;
    for (int32_t c = 0; c < image.cols; ++c) sum += image.at(r, c);
    return sum;
  };

  // The top edge loses 40 % of its light, 1/e of that 30 rows down, nothing
  // to speak of far below.
  ImpressionStyle shadedStyle = style;
  shadedStyle.topShade = 0.4;
  shadedStyle.topShadeWidth = 30.0;
  GreyImage shaded(kSampleRows, kSampleCols);
  renderImpression(finger, Placement{}, shadedStyle, 21, shaded, nullptr);
  // Row 0 keeps 1 - 0.4 = 0.6 of its light.
  EXPECT_NEAR(rowSum(shaded, 0) / rowSum(plain, 0), 0.6, 0.01);
  // At row 30 the loss has fallen to 0.4 / e, so the row keeps about 0.853.
  EXPECT_NEAR(rowSum(shaded, 30) / rowSum(plain, 30), 1.0 - 0.4 / std::exp(1.0), 0.01);
  // From row 250 down, the shade is 0.4 x e^(-8.3), about 1e-4, so only rounding may move a pixel,
  // by at most 1.
  for (int32_t r = 250; r < plain.rows; ++r) {
    for (int32_t c = 0; c < plain.cols; ++c) ASSERT_LE(std::abs(shaded.at(r, c) - plain.at(r, c)), 1) << r << "," << c;
  }

  // The platen's grain: a few grey levels, smooth from one pixel to the next
  // (unlike the sensor's white noise).
  ImpressionStyle grainyStyle = style;
  grainyStyle.platenGrain = 4.0;
  GreyImage grainy(kSampleRows, kSampleCols);
  renderImpression(finger, Placement{}, grainyStyle, 21, grainy, nullptr);
  double sum2 = 0.0;
  double neighbours = 0.0;
  for (int32_t r = 0; r < plain.rows; ++r) {
    for (int32_t c = 0; c + 1 < plain.cols; ++c) {
      const double d = grainy.at(r, c) - plain.at(r, c);
      sum2 += d * d;
      neighbours += d * (grainy.at(r, c + 1) - plain.at(r, c + 1));
    }
  }
  // RMS difference the grain adds, required to be between 1 and 4 grey levels.
  const double deviation = std::sqrt(sum2 / (plain.rows * (plain.cols - 1)));
  EXPECT_GT(deviation, 1.0);
  EXPECT_LT(deviation, 4.0);
  // The lag-one ratio of horizontal neighbours must exceed 0.6; white noise would give about 0.
  EXPECT_GT(neighbours / sum2, 0.6);

  // Light past the sensor's white level saturates there, not at 255.
  ImpressionStyle brightStyle = style;
  // A background above 255 pushes much of the image past full scale.
  brightStyle.background = 275.0;
  GreyImage unclipped(kSampleRows, kSampleCols);
  renderImpression(finger, Placement{}, brightStyle, 21, unclipped, nullptr);
  brightStyle.whiteLevel = 254.0;
  GreyImage capped(kSampleRows, kSampleCols);
  renderImpression(finger, Placement{}, brightStyle, 21, capped, nullptr);
  int saturated = 0;
  for (std::size_t i = 0; i < unclipped.pixels.size(); ++i) {
    saturated += unclipped.pixels[i] == 255;
    // With the white level at 254, each pixel equals the uncapped one clipped at 254.
    ASSERT_EQ(capped.pixels[i], unclipped.pixels[i] >= 254 ? 254 : unclipped.pixels[i]) << i;
  }
  // Over a quarter of the uncapped pixels reach 255, so the clipping is exercised widely.
  EXPECT_GT(saturated, static_cast<int>(unclipped.pixels.size() / 4));
}

}  // namespace
}  // namespace ridgekit::sim
