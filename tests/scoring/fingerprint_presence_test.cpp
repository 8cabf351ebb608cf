// Images without a fingerprint are never scored, let alone live: every
// bundled model, both scorers, refuse blank frames, noise, stripes and smooth
// gradients with "no fingerprint found", while prints are scored as before.
#include "scoring/fingerprint_presence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/error_registry.h"
#include "imagefile/grey_image.h"
#include "imagefile/image_file.h"
#include "ridgekit/errors.h"
#include "scoring/resolution_scoring.h"
#include "scoring/scoring_context.h"

namespace ridgekit::scoring {
namespace {

// A named grey-level function of (row, column). The name goes into SCOPED_TRACE, so a failure says
// which picture was refused or accepted.
struct Picture {
  std::string name;
  std::function<double(int y, int x)> grey;
};

// Evaluates the picture's function at every pixel of a 400-row by 300-column image, rounding each
// value and clamping it to 0..255; for example 255.5 rounds to 256 and is stored as 255.
imagefile::GreyImage paint(const Picture& p) {
  imagefile::GreyImage image(400, 300);
  for (int y = 0; y < image.rows; ++y) {
    for (int x = 0; x < image.cols; ++x) {
      const double v = std::round(p.grey(y, x));
      image.pixels[static_cast<std::size_t>(y * image.cols + x)] =
          static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
  }
  return image;
}

// A fixed pseudo-random grey per pixel.
double noise(int y, int x, int spread) {
  // Mixes y and x into one 32-bit value, with the multiplications wrapping modulo 2^32. The
  // shift-xor folds upper bits into the lower ones that the modulo below keeps.
  uint32_t h = static_cast<uint32_t>(y * 7919 + x * 104729) * 2654435761u;
  h ^= h >> 15;
  // The grey runs from 128 - spread/2 to 128 + spread/2 - 1: 0..255 for a spread of 256, 112..143
  // for 32.
  return 128 - spread / 2 + static_cast<double>(h % static_cast<uint32_t>(spread));
}

// Random grey levels (a fixed seed) blurred by a Gaussian of `sigma` pixels:
// a grain as fine as ridges, whose blocks still show a direction each, but
// one that does not flow from block to block.
Picture blurredNoise(double sigma, int spread) {
  // The closure below indexes the field as y * kCols + x, so these sizes must match the 400 x 300
  // image that paint builds.
  constexpr int kRows = 400, kCols = 300, kRadius = 3;
  std::mt19937 draw(12345);
  std::vector<double> raw(static_cast<std::size_t>(kRows * kCols));
  // Each raw value is uniform in [-0.5, 0.5), because mt19937 yields 32-bit values and they are
  // divided by 2^32.
  for (double& v : raw) v = static_cast<double>(draw()) / 4294967296.0 - 0.5;
  std::vector<double> kernel;
  double total = 0;
  // A seven-tap Gaussian; dividing by the total makes the weights sum to 1, so blurring keeps the
  // mean level.
  for (int d = -kRadius; d <= kRadius; ++d) total += kernel.emplace_back(std::exp(-d * d / (2 * sigma * sigma)));
  for (double& k : kernel) k /= total;
  // One pass of the separable blur. step is the index distance between neighbours on the blurred
  // axis (1 along a row, kCols down a column), and limit is that axis's length.
  const auto blurAlong = [&](const std::vector<double>& in, int step, int limit, bool alongRows) {
    std::vector<double> out(in.size(), 0);
    for (int y = 0; y < kRows; ++y) {
      for (int x = 0; x < kCols; ++x) {
        const int at = alongRows ? x : y;
        for (int d = -kRadius; d <= kRadius; ++d) {
          // Taps past the edge are clamped to the border pixel. At x = 0 with d = -3, t is 0, so
          // (t - at) * step is 0 and the tap reads the pixel itself.
          const int t = std::min(std::max(at + d, 0), limit - 1);
          out[static_cast<std::size_t>(y * kCols + x)] += kernel[static_cast<std::size_t>(d + kRadius)] *
                                                          in[static_cast<std::size_t>(y * kCols + x + (t - at) * step)];
        }
      }
    }
    return out;
  };
  // A row pass followed by a column pass gives the 2-D blur. The field sits in a shared_ptr that
  // the lambda captures by value, so copies of the Picture share one array.
  auto field = std::make_shared<std::vector<double>>(blurAlong(blurAlong(raw, 1, kCols, true), kCols, kRows, false));
  double peak = 0;
  for (const double v : *field) peak = std::max(peak, std::abs(v));
  // Scales so the largest deviation is spread / 2. For a spread of 255 the greys span 0.5..255.5,
  // which paint rounds and clamps back into 0..255.
  for (double& v : *field) v *= spread / (2 * peak);
  std::ostringstream name;
  name << "noise of " << spread << " levels blurred by sigma " << sigma;
  return {name.str(), [field](int y, int x) { return 128 + (*field)[static_cast<std::size_t>(y * kCols + x)]; }};
}

// Gives 20 pictures: 4 blank levels, 2 pixel noises, 4 blurred noises and 8 stripe patterns at 4
// periods, plus 2 gradients.
std::vector<Picture> picturesWithoutAPrint() {
  constexpr double kPi = 3.14159265358979323846;
  std::vector<Picture> out;
  for (const int v : {0, 64, 200, 255}) out.push_back({"blank " + std::to_string(v), [v](int, int) { return v; }});
  out.push_back({"noise", [](int y, int x) { return noise(y, x, 256); }});
  out.push_back({"faint noise", [](int y, int x) { return noise(y, x, 32); }});
  for (const double sigma : {0.5, 0.7}) {
    for (const int spread : {192, 255}) out.push_back(blurredNoise(sigma, spread));
  }
  for (const int period : {6, 9, 12, 18}) {
    // The sine depends on y alone, so rows are uniform and greys swing 100 either side of 128,
    // between 28 and 228.
    out.push_back({"stripes across, period " + std::to_string(period),
                   [=](int y, int) { return 128 + 100 * std::sin(2 * kPi * y / period); }});
    // The distance along the diagonal normal is (x + y) / sqrt(2), with 1.414 approximating that
    // root. Dividing by period * 1.414 therefore keeps the period across the stripes at about
    // `period` pixels.
    out.push_back({"stripes aslant, period " + std::to_string(period),
                   [=](int y, int x) { return 128 + 100 * std::sin(2 * kPi * (x + y) / (period * 1.414)); }});
  }
  // Both gradients run from 0 to 255: down the 399 rows, or aslant to the far corner where y + x
  // is 399 + 299 = 698.
  out.push_back({"gradient down", [](int y, int) { return y * 255.0 / 399; }});
  out.push_back({"gradient aslant", [](int y, int x) { return (y + x) * 255.0 / 698; }});
  return out;
}

class FingerprintPresenceTest : public ::testing::Test {
 protected:
  // Each test gets fresh scoring state from initScoring, which the model loading inside the test
  // needs; TearDown releases it.
  void SetUp() override {
    base::clearError();
    initScoring();
  }
  void TearDown() override {
    releaseScoring();
    base::clearError();
  }
};

TEST_F(FingerprintPresenceTest, EveryBundledModelRefusesImagesWithoutAPrint) {
  const std::vector<Picture> pictures = picturesWithoutAPrint();
  // Every model is tried against every picture with both selectors, and every call must fail the
  // same way.
  for (const char* modelName : {"default.rkm", "simulated.rkm"}) {
    ASSERT_EQ(loadModelFile(std::string(RIDGEKIT_SOURCE_DIR) + "/models/" + modelName), 0) << base::takeErrorMessage();
    for (const Picture& p : pictures) {
      const imagefile::GreyImage image = paint(p);
      for (const int32_t selector : {kSelectMlp, kSelectSvm}) {
        SCOPED_TRACE(std::string(modelName) + ", " + p.name + (selector == kSelectMlp ? ", MLP" : ", SVM"));
        EXPECT_EQ(scoreImageAtResolution(image.pixels.data(), image.rows, image.cols, 500, selector), -1);
        EXPECT_EQ(base::currentError(), RIDGEKIT_ERROR_NO_FINGERPRINT);
        // rfind from position 0 can only match at the start, so this checks that the message
        // begins with the prefix, whatever the parenthesis goes on to hold.
        EXPECT_EQ(base::takeErrorMessage().rfind("no fingerprint found in the image (", 0), 0u);
      }
    }
  }
}

// Runs the enhancement with a trace, measures presence from the trace and the enhanced pixels, and
// expects no refusal reason (nullptr). The bounds below then require each measure to sit well
// clear of refusal.
TEST_F(FingerprintPresenceTest, PrintsAreMeasuredWellInsideTheLimits) {
  for (const char* name :
       {"synthetic-live.png", "synthetic-glossy-replica.png", "synthetic-cast-replica.png", "sample.bmp"}) {
    SCOPED_TRACE(name);
    imagefile::GreyImage image;
    ASSERT_TRUE(imagefile::loadGreyImage(std::string(RIDGEKIT_SOURCE_DIR) + "/docs/" + name, image));
    // Receives the enhanced image and must have the same size as the input.
    imagefile::GreyImage work(image.rows, image.cols);
    EnhanceTrace trace;
    enhanceImage(image.pixels.data(), work.pixels.data(), image.rows, image.cols, &trace);
    const PresenceMeasures m = measurePresence(trace, work.pixels.data(), image.rows, image.cols);
    EXPECT_EQ(missingFingerprint(m), nullptr);
    // Margins: what a print shows is far from each limit.
    EXPECT_GE(m.meanQuality, 150);
    EXPECT_LE(m.dominantOrientation, 500);
    EXPECT_GE(m.ridgeLength, 70);
    EXPECT_LE(m.ridgeEnds, 200);
    EXPECT_LE(m.orientationRoughness, 170);
  }
}

}  // namespace
}  // namespace ridgekit::scoring
