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

// Every fourth image of the manifest: fingers and replicas of every set.
std::vector<RealImage> subset(const std::string& folder) {
  std::vector<RealImage> out;
  std::ifstream in(folder + "/manifest.csv");
  std::string line;
  std::getline(in, line);
  for (int i = 0; std::getline(in, line); ++i) {
    if (i % 4 != 0) continue;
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
  const std::vector<RealImage> images = subset(folder);
  ASSERT_GT(images.size(), 100u);
  for (const int32_t selector : {kSelectMlp, kSelectSvm}) {
    int32_t wrong[2] = {0, 0}, count[2] = {0, 0};
    for (const RealImage& r : images) {
      imagefile::GreyImage image;
      ASSERT_TRUE(imagefile::loadGreyImage(folder + "/" + r.file, image)) << r.file;
      const int32_t score = scoreImageAtResolution(image.pixels.data(), image.rows, image.cols, r.dpi, selector);
      // A print whose ridges break up like noise may be refused as showing
      // none: a refusal, like a score under the threshold.
      if (score < 0) {
        ASSERT_EQ(base::currentError(), RIDGEKIT_ERROR_NO_FINGERPRINT) << r.file << ": " << base::takeErrorMessage();
        base::clearError();
      }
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

}  // namespace
}  // namespace ridgekit::scoring
