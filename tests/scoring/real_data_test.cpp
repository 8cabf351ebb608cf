// The bundled model on a small subset of the shared real images (read where
// they lie, never copied): live fingers of three readers and replicas of one,
// each scored at its own resolution. Skipped when the data is absent.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/error_registry.h"
#include "imagefile/grey_image.h"
#include "imagefile/image_file.h"
#include "ridgekit/errors.h"
#include "scoring/bundled_model.h"
#include "scoring/enhance.h"
#include "scoring/fingerprint_presence.h"
#include "scoring/mlp_scorer.h"
#include "scoring/resolution_scoring.h"
#include "scoring/scoring_context.h"

namespace ridgekit::scoring {
namespace {

std::string realDataFolder() {
  const char* env = std::getenv("RIDGEKIT_REAL_DATA");
  return env != nullptr && *env != '\0' ? env : RIDGEKIT_REAL_DATA_DIR;
}

struct RealImage {
  std::string file;
  int label;
  int dpi;
  std::string set;
};

// Every `step`th image of the manifest: fingers and replicas of every set.
std::vector<RealImage> subset(const std::string& folder, int step) {
  std::vector<RealImage> out;
  std::ifstream in(folder + "/manifest.csv");
  std::string line;
  std::getline(in, line);
  for (int i = 0; std::getline(in, line); ++i) {
    if (i % step != 0) continue;
    std::stringstream fields(line);
    RealImage r;
    std::string label, dpi;
    std::getline(fields, r.file, ',');
    std::getline(fields, label, ',');
    std::getline(fields, dpi, ',');
    std::getline(fields, r.set, ',');
    r.label = std::atoi(label.c_str());
    r.dpi = std::atoi(dpi.c_str());
    out.push_back(r);
  }
  return out;
}

TEST(RealDataTest, BundledModelTellsLiveFromArtificialOnRealReadersImages) {
  const std::string folder = realDataFolder();
  if (folder.empty() || !std::filesystem::exists(folder + "/manifest.csv")) {
    GTEST_SKIP() << "no shared real data at '" << folder << "' (set RIDGEKIT_REAL_DATA to run this test)";
  }
  base::clearError();
  initScoring();
  ASSERT_EQ(loadModelFile(bundledModelPath()), 0) << base::takeErrorMessage();
  const std::vector<RealImage> images = subset(folder, 4);
  ASSERT_GT(images.size(), 100u);
  for (const int32_t selector : {kSelectMlp, kSelectSvm}) {
    int32_t wrong[2] = {0, 0}, count[2] = {0, 0};
    for (const RealImage& r : images) {
      imagefile::GreyImage image;
      ASSERT_TRUE(imagefile::loadGreyImage(folder + "/" + r.file, image)) << r.file;
      const int32_t score = scoreImageAtResolution(image.pixels.data(), image.rows, image.cols, r.dpi, selector);
      ASSERT_GE(score, 0) << r.file << ": " << base::takeErrorMessage();
      ++count[r.label];
      wrong[r.label] += (score >= kScoreThreshold) != (r.label == 1) ? 1 : 0;
    }
    // The model was trained on these images, among others: it must know them.
    SCOPED_TRACE(selector == kSelectMlp ? "MLP" : "SVM");
    EXPECT_LE(wrong[1] * 20, count[1]) << wrong[1] << " of " << count[1] << " live images refused";
    EXPECT_LE(wrong[0] * 20, count[0]) << wrong[0] << " of " << count[0] << " replicas accepted";
  }
  releaseScoring();
}

// The presence check refuses only images without a print: every real print,
// dry, wet, live or cast, at the resolution it reaches the features at, is
// measured inside its limits.
TEST(RealDataTest, EveryRealPrintPassesThePresenceCheck) {
  const std::string folder = realDataFolder();
  if (folder.empty() || !std::filesystem::exists(folder + "/manifest.csv")) {
    GTEST_SKIP() << "no shared real data at '" << folder << "' (set RIDGEKIT_REAL_DATA to run this test)";
  }
  const std::vector<RealImage> images = subset(folder, 1);
  ASSERT_GT(images.size(), 500u);
  for (const RealImage& r : images) {
    imagefile::GreyImage image;
    ASSERT_TRUE(imagefile::loadGreyImage(folder + "/" + r.file, image)) << r.file;
    std::vector<uint8_t> pixels;
    int32_t rows = 0, cols = 0;
    ASSERT_TRUE(resampleForFeatures(image.pixels.data(), image.rows, image.cols, r.dpi, pixels, rows, cols)) << r.file;
    std::vector<uint8_t> work(pixels.size());
    EnhanceTrace trace;
    enhanceImage(pixels.data(), work.data(), rows, cols, &trace);
    const PresenceMeasures m = measurePresence(trace, work.data(), rows, cols);
    const char* missing = missingFingerprint(m);
    EXPECT_EQ(missing, nullptr) << r.file << ": " << missing << " (quality " << m.meanQuality << ", ridge ends "
                                << m.ridgeEnds << ", roughness " << m.orientationRoughness << ")";
  }
}

}  // namespace
}  // namespace ridgekit::scoring
