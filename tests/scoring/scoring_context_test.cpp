// The scoring context and its entry operations: loading, refusals before and
// without a model, size checks against the limits, and scoring image files.
#include "scoring/scoring_context.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/error_registry.h"
#include "imagefile/grey_image.h"
#include "imagefile/image_file.h"
#include "model/model_file.h"
#include "ridgekit/scoring.h"
#include "ridgekit/training.h"
#include "scoring/bundled_model.h"
#include "support/synthetic_tables.h"
#include "support/temp_folder.h"

namespace ridgekit::scoring {
namespace {

namespace fs = std::filesystem;

// Builds the path of an image kept under the docs folder of the source tree, whose root is given
// by RIDGEKIT_SOURCE_DIR at build time.
std::string docsImage(const char* name) { return std::string(RIDGEKIT_SOURCE_DIR) + "/docs/" + name; }

class ScoringContextTest : public ::testing::Test {
 protected:
  // The scoring context is reached through free functions, so it outlives a single test. Each test
  // therefore starts with no pending error and no context. An ASSERT here stops the test when the
  // reference image cannot be read.
  void SetUp() override {
    base::clearError();
    releaseScoring();
    ASSERT_TRUE(imagefile::loadGreyImage(docsImage("synthetic-live.png"), live));
  }
  // Releasing again here keeps models loaded by one test out of the next test, and clears any
  // error that the test left pending.
  void TearDown() override {
    releaseScoring();
    base::clearError();
  }

  // A model file of a small MLP and SVM for 254 features, accepting exactly
  // the sizes given; `withMlp`/`withSvm` choose the sections.
  std::string writeModel(const char* name, uint32_t rows, uint32_t cols, bool withMlp, bool withSvm) {
    // This table is used only to train the SVM section; the MLP is built directly with two hidden
    // units and left at its initial weights.
    model::FeatureTable table = testsupport::makeTable(model::kFeatureCount, 20, 5);
    auto mlp = model::newMlpModel(model::kFeatureCount, 2, 1);
    mlp->weights2[0] = 300;  // a constant score of 150 whatever the image
    std::unique_ptr<model::SvmScorer> svm;
    // When withSvm is false the pointer stays null and no SVM section is written; the MLP section
    // is likewise left out by passing null.
    if (withSvm) svm = trainSvmScorer(table, defaultSvmParameters());
    // Minimum and maximum are the same value for rows and for columns, so only one image size
    // passes; the size test below shows that 399 and 401 rows are both refused.
    model::SizeLimits limits{rows, rows, cols, cols, false};
    const std::string path = folder.file(name);
    // EXPECT rather than ASSERT, because an ASSERT cannot be used in a function that returns a
    // value; a failed save still lets the caller go on with the path.
    EXPECT_TRUE(model::saveModelFile(path, &limits, withMlp ? mlp.get() : nullptr, svm.get(), nullptr))
        << base::takeErrorMessage();
    return path;
  }

  imagefile::GreyImage live;
  testsupport::TempFolder folder;
};

// Without initScoring each entry point refuses with kNoScoringContext. The error is cleared
// between calls, because a pending error would block the next call with its own code instead (see
// PendingErrorBlocksEverythingAndIsKept).
TEST_F(ScoringContextTest, NothingWorksBeforeInitScoring) {
  const std::string path = writeModel("m.rkm", 400, 300, true, true);
  EXPECT_EQ(loadModelFile(path), base::kNoScoringContext);
  base::clearError();
  EXPECT_EQ(scoreImage(live.pixels.data(), live.rows, live.cols, 0), -1);
  EXPECT_EQ(base::currentError(), base::kNoScoringContext);
  base::clearError();
  EXPECT_EQ(::loadDefaultModel(), base::kNoScoringContext);
}

TEST_F(ScoringContextTest, ScoringNeedsLimitsAndTheSelectedModel) {
  // initScoring creates the context but loads nothing, so the first score below is refused for
  // lack of size limits before any model is looked at.
  initScoring();
  // No file loaded at all.
  EXPECT_EQ(scoreImage(live.pixels.data(), live.rows, live.cols, kSelectMlp), -1);
  EXPECT_EQ(base::currentError(), base::kNoModel);
  EXPECT_NE(base::takeErrorMessage().find("size limits"), std::string::npos);

  // An MLP-only file loads without error. The missing SVM is reported only when the SVM is
  // selected, while the MLP still scores its constant 150.
  ASSERT_EQ(loadModelFile(writeModel("mlp-only.rkm", 400, 300, true, false)), 0);
  EXPECT_EQ(scoreImage(live.pixels.data(), live.rows, live.cols, kSelectSvm), -1);
  EXPECT_EQ(base::currentError(), base::kNoModel);
  EXPECT_NE(base::takeErrorMessage().find("SVM"), std::string::npos);
  EXPECT_EQ(scoreImage(live.pixels.data(), live.rows, live.cols, kSelectMlp), 150);

  // Loading a new file replaces the MLP-only models, so the MLP selection that worked just above
  // is now refused.
  ASSERT_EQ(loadModelFile(writeModel("svm-only.rkm", 400, 300, false, true)), 0);
  EXPECT_EQ(scoreImage(live.pixels.data(), live.rows, live.cols, kSelectMlp), -1);
  EXPECT_EQ(base::currentError(), base::kNoModel);
  base::clearError();

  // A file without a limits section: its header names none (offset 0) and
  // the other sections follow the check block directly.
  const std::string path = writeModel("no-limits.rkm", 400, 300, true, true);
  std::vector<uint8_t> bytes = testsupport::readBytes(path);
  bytes.erase(bytes.begin() + 52, bytes.begin() + 68);  // the 16 bytes of limits written first
  // The four 32-bit little-endian fields at bytes 20, 24, 28 and 32 are rewritten. The first is
  // set to 0, a zero field stays 0, and any other field loses the 16 removed bytes; for example,
  // an offset of 84 becomes 68.
  for (std::size_t field = 20; field < 36; field += 4) {
    int32_t offset = 0;
    for (std::size_t i = 0; i < 4; ++i) offset |= static_cast<int32_t>(bytes[field + i]) << (8 * i);
    offset = field == 20 || offset == 0 ? 0 : offset - 16;
    for (std::size_t i = 0; i < 4; ++i)
      bytes[field + i] = static_cast<uint8_t>(static_cast<uint32_t>(offset) >> (8 * i));
  }
  testsupport::writeBytes(path, bytes);
  ASSERT_EQ(loadModelFile(path), 0) << base::takeErrorMessage();
  // The file still loads and keeps its MLP, which shows that a zero limits offset is read as no
  // limits rather than as an error. Scoring then fails only because the limits are absent.
  ASSERT_NE(scoringContext()->mlp, nullptr);
  EXPECT_EQ(scoringContext()->limits, nullptr);
  EXPECT_EQ(scoreImage(live.pixels.data(), live.rows, live.cols, kSelectMlp), -1);
  EXPECT_EQ(base::currentError(), base::kNoModel);
}

TEST_F(ScoringContextTest, FailedLoadLeavesNoModelBehind) {
  initScoring();
  ASSERT_EQ(loadModelFile(writeModel("m.rkm", 400, 300, true, true)), 0);
  const std::string bad = folder.file("bad.rkm");
  // The text is long enough to be read as a header but is not a valid model file, so the load
  // fails after the good model from the line above was loaded.
  std::ofstream(bad, std::ios::binary) << "not a model file at all, but long enough to have a header";
  EXPECT_NE(loadModelFile(bad), 0);
  base::clearError();
  const ScoringContext* context = scoringContext();
  ASSERT_NE(context, nullptr);
  // A failed load leaves none of the four parts, so the earlier model cannot go on scoring with a
  // half-read file.
  EXPECT_FALSE(context->header || context->limits || context->mlp || context->svm);
  EXPECT_EQ(scoreImage(live.pixels.data(), live.rows, live.cols, kSelectMlp), -1);
  EXPECT_EQ(base::currentError(), base::kNoModel);
  base::clearError();
  // A missing file: code 7, and again nothing left.
  EXPECT_EQ(loadModelFile(folder.file("missing.rkm")), base::kOpenFile);
  EXPECT_FALSE(scoringContext()->mlp);
}

TEST_F(ScoringContextTest, PendingErrorBlocksEverythingAndIsKept) {
  initScoring();
  const std::string path = writeModel("m.rkm", 400, 300, true, true);
  ASSERT_EQ(loadModelFile(path), 0);
  // raiseError leaves an error pending. From here on, scoreImage and scoreImageFile refuse without
  // touching it, and the code stays kReadFile rather than being overwritten.
  base::raiseError(base::kReadFile, "earlier.png");
  EXPECT_EQ(scoreImage(live.pixels.data(), live.rows, live.cols, 0), -1);
  EXPECT_EQ(scoreImageFile(docsImage("synthetic-live.png"), 0), -1);
  EXPECT_EQ(base::currentError(), base::kReadFile);
  // Loading still releases the old models first, then refuses.
  EXPECT_EQ(loadModelFile(path), base::kReadFile);
  EXPECT_FALSE(scoringContext()->mlp);
  EXPECT_NE(base::takeErrorMessage().find("earlier.png"), std::string::npos);
}

TEST_F(ScoringContextTest, ArgumentsAndSizesAreChecked) {
  initScoring();
  // Limits of exactly 400 x 300 (rows x columns).
  ASSERT_EQ(loadModelFile(writeModel("m.rkm", 400, 300, true, true)), 0);
  std::vector<uint8_t> big(401 * 301, 128);
  // named is a word expected in the error message. An empty string always matches, since find("")
  // returns 0, so the selector cases check only the code.
  struct Case {
    const uint8_t* pixels;
    int32_t rows, cols, selector, code;
    const char* named;
  };
  const Case cases[] = {
      {nullptr, 400, 300, 0, base::kBadArgument, "pixels"},    {big.data(), 401, 300, 0, base::kBadArgument, "rows"},
      {big.data(), 399, 300, 0, base::kBadArgument, "rows"},   {big.data(), 0, 300, 0, base::kBadArgument, "rows"},
      {big.data(), -400, 300, 0, base::kBadArgument, "rows"},  {big.data(), 400, 301, 0, base::kBadArgument, "columns"},
      {big.data(), 400, -1, 0, base::kBadArgument, "columns"}, {big.data(), 400, 300, 2, base::kModelSelector, ""},
      {big.data(), 400, 300, -1, base::kModelSelector, ""},
  };
  for (const Case& c : cases) {
    // Tags any failure inside the loop with the case's size and selector, since all cases share
    // the same three checks.
    SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.cols) + " selector " + std::to_string(c.selector));
    EXPECT_EQ(scoreImage(c.pixels, c.rows, c.cols, c.selector), -1);
    EXPECT_EQ(base::currentError(), c.code);
    EXPECT_NE(base::takeErrorMessage().find(c.named), std::string::npos);
  }
  // Rows equal to the maximum are accepted, and the input is never changed.
  const std::vector<uint8_t> before = live.pixels;
  // The MLP in this file ignores the image and always gives 150. A result of 150 therefore proves
  // only that 400 x 300 passed the checks, not anything about the pixels.
  EXPECT_EQ(scoreImage(live.pixels.data(), 400, 300, kSelectMlp), 150);
  EXPECT_EQ(live.pixels, before);
}

TEST_F(ScoringContextTest, ImageFilesAreChosenByExtensionInAnyCase) {
  initScoring();
  ASSERT_EQ(loadModelFile(writeModel("m.rkm", 400, 300, false, true)), 0);
  // The in-memory SVM score of the same image is the reference that the file path must match
  // exactly.
  const int32_t inMemory = scoreImage(live.pixels.data(), live.rows, live.cols, kSelectSvm);
  ASSERT_GE(inMemory, 0) << base::takeErrorMessage();
  const std::string upper = folder.file("LIVE.PNG");
  fs::copy_file(docsImage("synthetic-live.png"), upper);
  // An upper-case .PNG is accepted and decodes to the same pixels as the in-memory image, so the
  // score is identical.
  EXPECT_EQ(scoreImageFile(upper, kSelectSvm), inMemory) << base::takeErrorMessage();
  // A name that is only an extension, a name with no dot, and an unknown extension are each
  // refused with kImageExtension, even though the bytes are a valid PNG.
  for (const char* name : {".png", "png", "live.txt"}) {
    SCOPED_TRACE(name);
    const std::string path = folder.file(name);
    fs::copy_file(docsImage("synthetic-live.png"), path);
    EXPECT_EQ(scoreImageFile(path, kSelectSvm), -1);
    EXPECT_EQ(base::currentError(), base::kImageExtension);
    base::clearError();
  }
}

TEST_F(ScoringContextTest, CInterfaceTrainsAndScores) {
  // Features through the C interface equal those of the C++ one.
  std::vector<int32_t> values(model::kFeatureCount);
  // The C interface reports success as 0, while the C++ imageFeatures returns a bool; both must
  // fill the same kFeatureCount values.
  ASSERT_EQ(::computeImageFeatures(live.pixels.data(), live.rows, live.cols, values.data()), 0);
  std::vector<int32_t> again(model::kFeatureCount);
  ASSERT_TRUE(imageFeatures(live.pixels.data(), live.rows, live.cols, again.data()));
  EXPECT_EQ(values, again);

  model::FeatureTable table = testsupport::makeTable(model::kFeatureCount, 24, 9);
  // Value-initialised so that every field not set below is zero; setting min equal to max fixes
  // the accepted size at exactly 400 x 300, like the C++ helper above.
  RidgekitTrainingOptions options{};
  options.models = RIDGEKIT_TRAIN_MLP | RIDGEKIT_TRAIN_SVM;
  options.hidden = 3;
  options.seed = 4;
  options.minRows = options.maxRows = 400;
  options.minColumns = options.maxColumns = 300;
  const std::string path = folder.file("c.rkm");
  ASSERT_EQ(::trainModelFile(path.c_str(), table.values.data(), table.labels.data(), table.samples, &options), 0)
      << base::takeErrorMessage();
  ::initScoring();
  ASSERT_EQ(::loadModelFile(path.c_str()), 0);
  EXPECT_GE(::scoreImage(live.pixels.data(), live.rows, live.cols, RIDGEKIT_MODEL_MLP), 0);
  EXPECT_GE(::scoreImage(live.pixels.data(), live.rows, live.cols, RIDGEKIT_MODEL_SVM), 0);
  // Two successful scores leave no pending error behind.
  EXPECT_EQ(base::currentError(), 0);

  // A models value of 4 is refused with kBadArgument before any training happens.
  options.models = 4;
  EXPECT_EQ(::trainModelFile(path.c_str(), table.values.data(), table.labels.data(), table.samples, &options),
            base::kBadArgument);
  base::clearError();
  // A null path is refused with kBadArgument. scoreImageFile reports the same code but returns -1,
  // as it returns a score rather than a code.
  EXPECT_EQ(::loadModelFile(nullptr), base::kBadArgument);
  base::clearError();
  EXPECT_EQ(::scoreImageFile(nullptr, 0), -1);
  EXPECT_EQ(base::currentError(), base::kBadArgument);
}

TEST_F(ScoringContextTest, DefaultModelPathCanBeSetByTheHost) {
  const std::string builtIn = bundledModelPath();
  EXPECT_FALSE(builtIn.empty());
  ::setDefaultModelPath("/somewhere/else.rkm");
  char buffer[64];
  // The return value is the length with its terminator: "/somewhere/else.rkm" has 19 characters,
  // giving 20.
  EXPECT_EQ(::defaultModelPath(buffer, sizeof buffer), 20);
  EXPECT_STREQ(buffer, "/somewhere/else.rkm");
  // With only 5 bytes of room, the call still returns the full 20 needed, letting a caller size
  // its buffer and call again.
  EXPECT_EQ(::defaultModelPath(buffer, 5), 20);
  ::setDefaultModelPath(nullptr);
  EXPECT_EQ(bundledModelPath(), builtIn);
}

}  // namespace
}  // namespace ridgekit::scoring
