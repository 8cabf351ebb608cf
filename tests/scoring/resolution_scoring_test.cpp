// Scoring at a reader's own resolution (scoreImageAtResolution), and the
// altered training copies: both must give the same bytes on every build.
#include "scoring/resolution_scoring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error_registry.h"
#include "imagefile/grey_image.h"
#include "imagefile/image_file.h"
#include "ridgekit/scoring.h"
#include "scoring/augment.h"
#include "scoring/bundled_model.h"
#include "scoring/image_fit.h"
#include "scoring/resample.h"
#include "scoring/scoring_context.h"

namespace ridgekit::scoring {
namespace {

uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

class ResolutionScoringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base::clearError();
    releaseScoring();
    ASSERT_TRUE(imagefile::loadGreyImage(std::string(RIDGEKIT_SOURCE_DIR) + "/docs/synthetic-live.png", live));
  }
  void TearDown() override {
    releaseScoring();
    base::clearError();
  }
  imagefile::GreyImage live;
};

TEST_F(ResolutionScoringTest, NearFiveHundredDpiWithinTheLimitsItScoresLikeScoreImage) {
  initScoring();
  ASSERT_EQ(loadModelFile(bundledModelPath()), 0) << base::takeErrorMessage();
  // The sample fitted to the bundled model's limits, so scoreImage takes it as it is.
  imagefile::GreyImage fitted;
  fitImageToLimits(live.pixels.data(), live.rows, live.cols, *scoringContext()->limits, fitted.pixels, fitted.rows,
                   fitted.cols);
  for (const int32_t selector : {kSelectMlp, kSelectSvm}) {
    const int32_t expected = scoreImage(fitted.pixels.data(), fitted.rows, fitted.cols, selector);
    ASSERT_GE(expected, 0) << base::takeErrorMessage();
    // Images read near 500 dpi are taken as read: resampling would smooth
    // away the fine texture the models judge.
    for (const int32_t dpi : {425, 500, 569, 575}) {
      EXPECT_EQ(::scoreImageAtResolution(fitted.pixels.data(), fitted.rows, fitted.cols, dpi, selector), expected)
          << dpi << " dpi";
    }
  }
  // Another resolution: the score of the image resampled to 500 dpi and fitted.
  imagefile::GreyImage at1000;
  resampleImage(live.pixels.data(), live.rows, live.cols, 500, 1000, at1000.pixels, at1000.rows, at1000.cols);
  std::vector<uint8_t> prepared;
  int32_t rows = 0, cols = 0;
  ASSERT_TRUE(prepareForModel(at1000.pixels.data(), at1000.rows, at1000.cols, 1000, *scoringContext()->limits, prepared,
                              rows, cols));
  EXPECT_EQ(scoreImageAtResolution(at1000.pixels.data(), at1000.rows, at1000.cols, 1000, kSelectMlp),
            scoreImage(prepared.data(), rows, cols, kSelectMlp));
  EXPECT_EQ(base::currentError(), 0);
}

TEST_F(ResolutionScoringTest, RefusalsNameWhatWasWrong) {
  initScoring();
  ASSERT_EQ(loadModelFile(bundledModelPath()), 0) << base::takeErrorMessage();
  const std::vector<uint8_t> small(40u * 30u, 128);
  const std::vector<uint8_t> narrow(400u * 100u, 128);
  // The model takes 372 rows and 296 columns and more, and pads a side to at
  // most twice its length: 186 rows and 148 columns at the least, at 500 dpi.
  const std::string tooFew = "too few for the model's size limits: ";
  struct Case {
    const char* what;
    const uint8_t* pixels;
    int32_t rows, cols, dpi;
    int32_t code;
    std::string text;  // empty: not checked
  };
  const Case cases[] = {
      {"dpi below 100", live.pixels.data(), live.rows, live.cols, 99, base::kBadArgument, kDpiArgument},
      {"dpi above 2000", live.pixels.data(), live.rows, live.cols, 2001, base::kBadArgument, kDpiArgument},
      {"no pixels", nullptr, live.rows, live.cols, 500, base::kBadArgument, kPixelsArgument},
      {"no rows", live.pixels.data(), 0, live.cols, 500, base::kBadArgument, ""},
      {"too small to fit", small.data(), 40, 30, 500, base::kBadArgument,
       "rows (" + tooFew + "40 at 500 dpi, at least 186 needed)"},
      {"too narrow to fit", narrow.data(), 400, 100, 500, base::kBadArgument,
       "columns (" + tooFew + "100 at 500 dpi, at least 148 needed)"},
      // 742 rows at 2000 dpi become 185.5, rounded to 186, at 500.
      {"too small once resampled", live.pixels.data(), live.rows, live.cols, 2000, base::kBadArgument,
       "rows (" + tooFew + std::to_string(live.rows) + " at 2000 dpi, at least 742 needed)"},
      {"a side above the image limit", live.pixels.data(), 20000, 5, 500, base::kImageTooLarge, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    base::clearError();
    EXPECT_EQ(scoreImageAtResolution(c.pixels, c.rows, c.cols, c.dpi, kSelectMlp), -1);
    EXPECT_EQ(base::currentError(), c.code);
    if (!c.text.empty()) {
      EXPECT_EQ(base::takeErrorMessage(), "invalid argument: " + c.text);
    }
  }
  // A pending error blocks scoring and stays as it was.
  base::clearError();
  base::raiseError(base::kSizeLimit, "rows", "x");
  EXPECT_EQ(scoreImageAtResolution(live.pixels.data(), live.rows, live.cols, 500, kSelectMlp), -1);
  EXPECT_EQ(base::currentError(), base::kSizeLimit);
  base::clearError();
  releaseScoring();
  EXPECT_EQ(scoreImageAtResolution(live.pixels.data(), live.rows, live.cols, 500, kSelectMlp), -1);
  EXPECT_EQ(base::currentError(), base::kNoScoringContext);
}

TEST_F(ResolutionScoringTest, AugmentedCopiesAreDrawnFromTheSeedAloneAndTheSameOnEveryBuild) {
  const AugmentOptions options;
  struct Case {
    uint64_t image, copy;
    uint64_t hash;
  };
  // Fixed hashes: a change of any alteration, or a build that computes one
  // differently, shows here before it changes a trained model.
  const Case cases[] = {
      {0, 1, 8559907699364392767ull}, {0, 2, 4125763083625749031ull}, {7, 1, 13516131818107755014ull}};
  std::vector<uint64_t> seen;
  for (const Case& c : cases) {
    const AugmentDraw draw = drawAugmentation(options, 5, c.image, c.copy);
    EXPECT_GE(draw.dpi, 450);
    EXPECT_LE(draw.dpi, 600);
    EXPECT_LE(std::abs(draw.rotationTenths), 100);
    std::vector<uint8_t> first, second;
    int32_t rows = 0, cols = 0;
    augmentImage(live.pixels.data(), live.rows, live.cols, 500, draw, first, rows, cols);
    augmentImage(live.pixels.data(), live.rows, live.cols, 500, drawAugmentation(options, 5, c.image, c.copy), second,
                 rows, cols);
    EXPECT_EQ(first, second);
    EXPECT_EQ(rows, resampledSide(live.rows, 500, draw.dpi));
    EXPECT_EQ(fnv1a(first), c.hash) << "image " << c.image << " copy " << c.copy;
    seen.push_back(fnv1a(first));
  }
  EXPECT_NE(seen[0], seen[1]);
  EXPECT_NE(seen[0], seen[2]);

  // With every alteration off, a copy is the image resampled and nothing else.
  AugmentOptions none;
  none.minDpi = none.maxDpi = 500;
  none.maxRotationTenths = none.maxContrastPercent = none.maxBrightness = none.maxToneBend = 0;
  none.blurPercent = none.maxNoise = none.partialPercent = 0;
  std::vector<uint8_t> copy;
  int32_t rows = 0, cols = 0;
  augmentImage(live.pixels.data(), live.rows, live.cols, 500, drawAugmentation(none, 5, 0, 1), copy, rows, cols);
  EXPECT_EQ(copy, live.pixels);

  // Partial contact leaves a strip of the side bare, at the background level.
  AugmentDraw bare = drawAugmentation(none, 5, 0, 1);
  bare.partialSide = 0;
  bare.partialPercent = 20;
  augmentImage(live.pixels.data(), live.rows, live.cols, 500, bare, copy, rows, cols);
  const uint8_t background = backgroundLevel(live.pixels.data(), live.rows, live.cols);
  for (int32_t y = 0; y < 70; y += 7) {
    for (int32_t x = 0; x < cols; x += 13) {
      ASSERT_EQ(copy[static_cast<std::size_t>(y * cols + x)], background) << y << "," << x;
    }
  }
  EXPECT_EQ(copy[static_cast<std::size_t>(200 * cols + 150)], live.at(200, 150));

  // The mirror copy keeps every pixel, each row read right to left.
  std::vector<uint8_t> mirror = live.pixels;
  mirrorImage(mirror, live.rows, live.cols);
  for (const int32_t y : {0, 200, live.rows - 1}) {
    for (const int32_t x : {0, 1, 150, live.cols - 1}) {
      ASSERT_EQ(mirror[static_cast<std::size_t>(y * live.cols + x)], live.at(y, live.cols - 1 - x)) << y << "," << x;
    }
  }
}

}  // namespace
}  // namespace ridgekit::scoring
