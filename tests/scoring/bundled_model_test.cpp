// The bundled models: their scores of the three sample images stay fixed, and
// written to a new file and read back the default scores images identically.
#include "scoring/bundled_model.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/error_registry.h"
#include "imagefile/grey_image.h"
#include "imagefile/image_file.h"
#include "model/feature_table.h"
#include "model/model_file.h"
#include "scoring/scoring_context.h"
#include "support/temp_folder.h"

namespace ridgekit::scoring {
namespace {

std::string sourceFile(const std::string& name) { return std::string(RIDGEKIT_SOURCE_DIR) + "/" + name; }

struct Golden {
  const char* model;
  const char* image;
  int32_t mlp;
  int32_t svm;
};

// Any change to enhancement, features or the bundled models shows here;
// update these only together with a retrained model and its measured
// figures. The default model, trained on real fingers, takes every synthetic
// print for live; the simulated reader's model tells them apart.
const Golden kGolden[] = {
    {"models/default.rkm", "docs/synthetic-live.png", 1000, 655},
    {"models/default.rkm", "docs/synthetic-glossy-replica.png", 618, 585},
    {"models/default.rkm", "docs/synthetic-cast-replica.png", 1000, 660},
    {"models/simulated.rkm", "docs/synthetic-live.png", 1000, 681},
    {"models/simulated.rkm", "docs/synthetic-glossy-replica.png", 41, 360},
    {"models/simulated.rkm", "docs/synthetic-cast-replica.png", 138, 355},
};

class BundledModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base::clearError();
    releaseScoring();
    initScoring();
  }
  void TearDown() override {
    releaseScoring();
    base::clearError();
  }
  testsupport::TempFolder folder;
};

TEST_F(BundledModelTest, SampleScoresStayFixed) {
  for (const Golden& g : kGolden) {
    SCOPED_TRACE(std::string(g.model) + " " + g.image);
    ASSERT_EQ(loadModelFile(sourceFile(g.model)), 0) << base::takeErrorMessage();
    const ScoringContext* context = scoringContext();
    ASSERT_TRUE(context->limits && context->mlp && context->svm);
    EXPECT_EQ(scoreImageFile(sourceFile(g.image), kSelectMlp), g.mlp) << base::takeErrorMessage();
    EXPECT_EQ(scoreImageFile(sourceFile(g.image), kSelectSvm), g.svm) << base::takeErrorMessage();
  }
}

TEST_F(BundledModelTest, WrittenAndReadBackScoresRealImagesIdentically) {
  model::ModelFileContents bundled;
  ASSERT_TRUE(model::loadModelFileContents(sourceFile("models/default.rkm"), model::ModelSections{}, bundled))
      << base::takeErrorMessage();
  // Features of the three images, scored by the models in memory.
  model::FeatureTable table;
  table.features = model::kFeatureCount;
  table.samples = 3;
  table.values.assign(3 * model::kFeatureCount, 0);
  for (int32_t i = 0; i < 3; ++i) {
    imagefile::GreyImage image;
    ASSERT_TRUE(imagefile::loadGreyImage(sourceFile(kGolden[i].image), image));
    ASSERT_TRUE(imageFeatures(image.pixels.data(), image.rows, image.cols, table.row(i)));
  }
  std::vector<int32_t> mlp(3), svm(3);
  mlpScore(table, *bundled.mlp, mlp.data());
  svmScore(table, *bundled.svm, svm.data());

  const std::string copy = folder.file("copy.rkm");
  ASSERT_TRUE(model::saveModelFile(copy, bundled.limits.get(), bundled.mlp.get(), bundled.svm.get(), nullptr));
  ASSERT_EQ(loadModelFile(copy), 0) << base::takeErrorMessage();
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(kGolden[i].image);
    EXPECT_EQ(scoreImageFile(sourceFile(kGolden[i].image), kSelectMlp), mlp[static_cast<std::size_t>(i)]);
    EXPECT_EQ(scoreImageFile(sourceFile(kGolden[i].image), kSelectSvm), svm[static_cast<std::size_t>(i)]);
  }
  EXPECT_EQ(base::currentError(), 0);
}

TEST_F(BundledModelTest, APictureScoresAlikeWhateverGreyPaletteCarriesIt) {
  imagefile::GreyImage picture;
  ASSERT_TRUE(imagefile::loadGreyImage(sourceFile("docs/synthetic-glossy-replica.png"), picture));
  const std::string plain = folder.file("plain.bmp");
  ASSERT_TRUE(imagefile::saveGreyImage(plain, picture));
  // The same picture through a reversed palette: entry i is grey 255 - i and
  // every pixel byte is 255 - grey.
  std::vector<uint8_t> bytes = testsupport::readBytes(plain);
  ASSERT_EQ(picture.cols % 4, 0) << "no row padding, so every byte after the palette is a pixel";
  for (std::size_t i = 0; i < 256; ++i) {
    for (std::size_t c = 0; c < 3; ++c) bytes[54 + 4 * i + c] = static_cast<uint8_t>(255 - i);
  }
  for (std::size_t i = 1078; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(255 - bytes[i]);
  const std::string reversed = folder.file("reversed.bmp");
  testsupport::writeBytes(reversed, bytes);
  for (const char* model : {"models/default.rkm", "models/simulated.rkm"}) {
    SCOPED_TRACE(model);
    ASSERT_EQ(loadModelFile(sourceFile(model)), 0) << base::takeErrorMessage();
    for (const int32_t selector : {kSelectMlp, kSelectSvm}) {
      const int32_t expected = scoreImageFile(plain, selector);
      ASSERT_GE(expected, 0) << base::takeErrorMessage();
      EXPECT_EQ(scoreImageFile(reversed, selector), expected) << base::takeErrorMessage();
    }
  }
}

TEST_F(BundledModelTest, EveryBundledModelLoadsWholeWithItsSamples) {
  for (const char* model : {"models/default.rkm", "models/simulated.rkm"}) {
    model::ModelFileContents contents;
    model::ModelSections all;
    all.samples = true;
    EXPECT_TRUE(model::loadModelFileContents(sourceFile(model), all, contents))
        << model << ": " << base::takeErrorMessage();
  }
}

// An installed program or library finds the models in its own tree's data
// folder, wherever the tree was installed; a build tree and other places keep
// the built-in search.
TEST(InstalledTreeTest, ModelsAreFoundRelativeToAnInstalledModule) {
  testsupport::TempFolder prefix;
  const std::string root = prefix.path().string();
  const std::string builtIn = bundledModelPath();
  struct Case {
    std::string module;
    std::string folder;  // expected model folder; "" for the built-in search
  };
  const Case cases[] = {
      {root + "/bin/ridgekit", root + "/share/ridgekit"},
      {root + "/bin/../bin/ridgekit", root + "/share/ridgekit"},
      {root + "/tools/ridgekit", ""},
      {std::string(RIDGEKIT_BINARY_DIR) + "/ridgekit", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    useInstalledTreeOf(c.module);
    // Compared as paths: the separators differ between systems.
    EXPECT_EQ(std::filesystem::path(installedTreeModelFolder()), std::filesystem::path(c.folder).lexically_normal());
    if (c.folder.empty()) {
      EXPECT_EQ(bundledModelPath(), builtIn);
    } else {
      // Named there even while missing, so the failure to load says where it looked.
      const std::filesystem::path folder = std::filesystem::path(c.folder).lexically_normal();
      EXPECT_EQ(std::filesystem::path(bundledModelPath()), folder / "default.rkm");
      EXPECT_EQ(std::filesystem::path(bundledModelPath("simulated.rkm")), folder / "simulated.rkm");
      setBundledModelPath("/host/own.rkm");
      EXPECT_EQ(bundledModelPath(), "/host/own.rkm");  // the host's choice wins
      setBundledModelPath("");
    }
  }
  EXPECT_EQ(bundledModelPath(), builtIn);
}

}  // namespace
}  // namespace ridgekit::scoring
