// Images without a fingerprint are never scored, let alone live: every
// bundled model, both scorers, refuse blank frames, noise, stripes and smooth
// gradients with "no fingerprint found", while prints are scored as before.
#include "scoring/fingerprint_presence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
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

struct Picture {
  std::string name;
  std::function<double(int y, int x)> grey;
};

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
  uint32_t h = static_cast<uint32_t>(y * 7919 + x * 104729) * 2654435761u;
  h ^= h >> 15;
  return 128 - spread / 2 + static_cast<double>(h % static_cast<uint32_t>(spread));
}

std::vector<Picture> picturesWithoutAPrint() {
  constexpr double kPi = 3.14159265358979323846;
  std::vector<Picture> out;
  for (const int v : {0, 64, 200, 255}) out.push_back({"blank " + std::to_string(v), [v](int, int) { return v; }});
  out.push_back({"noise", [](int y, int x) { return noise(y, x, 256); }});
  out.push_back({"faint noise", [](int y, int x) { return noise(y, x, 32); }});
  for (const int period : {6, 9, 12, 18}) {
    out.push_back({"stripes across, period " + std::to_string(period),
                   [=](int y, int) { return 128 + 100 * std::sin(2 * kPi * y / period); }});
    out.push_back({"stripes aslant, period " + std::to_string(period),
                   [=](int y, int x) { return 128 + 100 * std::sin(2 * kPi * (x + y) / (period * 1.414)); }});
  }
  out.push_back({"gradient down", [](int y, int) { return y * 255.0 / 399; }});
  out.push_back({"gradient aslant", [](int y, int x) { return (y + x) * 255.0 / 698; }});
  return out;
}

class FingerprintPresenceTest : public ::testing::Test {
 protected:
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
  for (const char* modelName : {"default.rkm", "simulated.rkm"}) {
    ASSERT_EQ(loadModelFile(std::string(RIDGEKIT_SOURCE_DIR) + "/models/" + modelName), 0) << base::takeErrorMessage();
    for (const Picture& p : pictures) {
      const imagefile::GreyImage image = paint(p);
      for (const int32_t selector : {kSelectMlp, kSelectSvm}) {
        SCOPED_TRACE(std::string(modelName) + ", " + p.name + (selector == kSelectMlp ? ", MLP" : ", SVM"));
        EXPECT_EQ(scoreImageAtResolution(image.pixels.data(), image.rows, image.cols, 500, selector), -1);
        EXPECT_EQ(base::currentError(), RIDGEKIT_ERROR_NO_FINGERPRINT);
        EXPECT_EQ(base::takeErrorMessage().rfind("no fingerprint found in the image (", 0), 0u);
      }
    }
  }
}

TEST_F(FingerprintPresenceTest, PrintsAreMeasuredWellInsideTheLimits) {
  for (const char* name :
       {"synthetic-live.png", "synthetic-glossy-replica.png", "synthetic-cast-replica.png", "sample.bmp"}) {
    SCOPED_TRACE(name);
    imagefile::GreyImage image;
    ASSERT_TRUE(imagefile::loadGreyImage(std::string(RIDGEKIT_SOURCE_DIR) + "/docs/" + name, image));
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
  }
}

}  // namespace
}  // namespace ridgekit::scoring
