// Batches of image files on several threads: the same results as one image at
// a time, in input order, a bad file failing alone, the host's error untouched.
#include "scoring/batch_scoring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error_registry.h"
#include "imagefile/grey_image.h"
#include "imagefile/image_file.h"
#include "scoring/bundled_model.h"
#include "scoring/resample.h"
#include "scoring/resolution_scoring.h"
#include "scoring/scoring_context.h"
#include "support/temp_folder.h"

namespace ridgekit::scoring {
namespace {

// Each test starts with scoring released and re-initialised, the bundled model loaded and no
// pending error; `paths` holds three rounds of the four docs images plus two bad files, 18 paths
// with 6 of them bad.
class BatchScoringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base::clearError();
    releaseScoring();
    initScoring();
    ASSERT_EQ(loadModelFile(bundledModelPath()), 0) << base::takeErrorMessage();
    const std::string docs = std::string(RIDGEKIT_SOURCE_DIR) + "/docs/";
    for (const char* name :
         {"synthetic-live.png", "synthetic-glossy-replica.png", "synthetic-cast-replica.png", "sample.bmp"}) {
      good.push_back(docs + name);
    }
    // Ten bytes only, so the file opens but cannot be read as an image.
    testsupport::writeBytes(folder.file("truncated.png"), {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0});
    // Good and bad files mixed, repeated so that workers overtake each other.
    for (int round = 0; round < 3; ++round) {
      for (const std::string& g : good) paths.push_back(g);
      // Never written, so this path fails at open.
      paths.push_back(folder.file("absent.png"));
      paths.push_back(folder.file("truncated.png"));
    }
  }
  void TearDown() override {
    releaseScoring();
    base::clearError();
  }
  // Only the docs images count as good; neither the missing file's path nor the truncated file's
  // path contains "/docs/".
  static bool bad(const std::string& path) { return path.find("/docs/") == std::string::npos; }

  testsupport::TempFolder folder;
  std::vector<std::string> good;
  std::vector<std::string> paths;
};

TEST_F(BatchScoringTest, ScoresEqualOneAtATimeInInputOrderForEveryThreadCount) {
  // The reference: each good image scored on its own at 500 dpi, and -1 for each bad path, the
  // score a batch reports for a failed file.
  std::vector<int32_t> expected;
  for (const std::string& path : paths) {
    imagefile::GreyImage image;
    if (bad(path)) {
      expected.push_back(-1);
      continue;
    }
    ASSERT_TRUE(imagefile::loadGreyImage(path, image));
    expected.push_back(scoreImageAtResolution(image.pixels.data(), image.rows, image.cols, 500, kSelectMlp));
  }
  // A pending host error, set before the batches, must still be there at the end.
  base::raiseError(base::kOpenFile, "the host's own.png");
  for (const int32_t threads : {1, 2, 3, 8}) {
    SCOPED_TRACE(threads);
    std::vector<std::size_t> order;
    std::vector<ImageScore> results;
    const std::size_t failed =
        scoreImageFiles(paths, 500, kSelectMlp, threads, [&](std::size_t i, const ImageScore& r) {
          order.push_back(i);
          results.push_back(r);
        });
    // Two bad files in each of three rounds make 6 failures.
    EXPECT_EQ(failed, 6u);
    ASSERT_EQ(results.size(), paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
      // The callback must see index i as the i-th call, even when eight workers finish out of
      // order.
      EXPECT_EQ(order[i], i);
      EXPECT_EQ(results[i].score, expected[i]) << paths[i];
      EXPECT_EQ(results[i].error.empty(), !bad(paths[i])) << results[i].error;
      if (bad(paths[i])) {
        // A bad file's error message must name that file's path.
        EXPECT_NE(results[i].error.find(paths[i]), std::string::npos) << results[i].error;
      }
    }
  }
  // The host's pending error survived every batch.
  EXPECT_EQ(base::takeErrorMessage(), "cannot open file the host's own.png");
}

TEST_F(BatchScoringTest, FeaturesEqualOneAtATimeAndAResolutionIsApplied) {
  for (const int32_t dpi : {500, 1000}) {
    std::vector<ImageFeatures> one, two;
    // Single-threaded and two-threaded runs must match each other and fail the same 6 files.
    EXPECT_EQ(imageFileFeatures(paths, dpi, 1, [&](std::size_t, const ImageFeatures& r) { one.push_back(r); }), 6u);
    EXPECT_EQ(imageFileFeatures(paths, dpi, 2, [&](std::size_t, const ImageFeatures& r) { two.push_back(r); }), 6u);
    ASSERT_EQ(one.size(), paths.size());
    ASSERT_EQ(two.size(), paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
      EXPECT_EQ(one[i].values, two[i].values);
      EXPECT_EQ(one[i].error, two[i].error);
      if (bad(paths[i])) continue;
      imagefile::GreyImage read, image;
      ASSERT_TRUE(imagefile::loadGreyImage(paths[i], read));
      // The direct route for comparison: load, resample to this dpi, then compute the features.
      ASSERT_TRUE(
          resampleForFeatures(read.pixels.data(), read.rows, read.cols, dpi, image.pixels, image.rows, image.cols));
      model::FeatureVector direct{};
      ASSERT_TRUE(imageFeatures(image.pixels.data(), image.rows, image.cols, direct.data()));
      EXPECT_EQ(one[i].values, direct) << paths[i];
    }
  }
  // Feature batches leave no error pending either.
  EXPECT_EQ(base::currentError(), 0);
}

TEST_F(BatchScoringTest, WithoutAModelEveryImageFailsWithTheReason) {
  // Releasing the model makes every good file fail, so the returned count equals good.size(),
  // which is 4.
  releaseScoring();
  std::vector<std::string> errors;
  EXPECT_EQ(
      scoreImageFiles(good, 500, kSelectMlp, 2, [&](std::size_t, const ImageScore& r) { errors.push_back(r.error); }),
      good.size());
  for (const std::string& e : errors) EXPECT_NE(e.find("scoring is not initialised"), std::string::npos) << e;
  // An empty list fails nothing and never calls the callback, so a null callback is accepted.
  EXPECT_EQ(scoreImageFiles({}, 500, kSelectMlp, 2, nullptr), 0u);
  EXPECT_EQ(base::currentError(), 0);
}

}  // namespace
}  // namespace ridgekit::scoring
