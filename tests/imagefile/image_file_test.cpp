#include "imagefile/image_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error_registry.h"
#include "ridgekit/errors.h"
#include "ridgekit/imagefile.h"
#include "sim/ridge_pattern.h"
#include "support/temp_folder.h"

namespace ridgekit::imagefile {
namespace {

class ImageFileTest : public ::testing::Test {
 protected:
  void SetUp() override { base::clearError(); }
  void TearDown() override { base::clearError(); }
  testsupport::TempFolder folder;
};

TEST(ImageFormatTest, ExtensionDecidesCaseInsensitively) {
  const std::pair<const char*, ImageFormat> cases[] = {
      {"a.bmp", ImageFormat::kBmp},
      {"A.BMP", ImageFormat::kBmp},
      {"scan.Png", ImageFormat::kPng},
      {"a.bmp.png", ImageFormat::kPng},
      {"dir.png/a.bmp", ImageFormat::kBmp},
      {"C:\\scans\\F1.BmP", ImageFormat::kBmp},
      {"x.", ImageFormat::kUnknown},
      {"a.bmpx", ImageFormat::kUnknown},
      {"a.bm", ImageFormat::kUnknown},
      {"a.jpg", ImageFormat::kUnknown},
      {"noextension", ImageFormat::kUnknown},
      {"", ImageFormat::kUnknown},
      {".bmp", ImageFormat::kUnknown},          // only "." is the first character
      {"dir/.png", ImageFormat::kUnknown},      // the same, within a path
      {"dir.bmp/file", ImageFormat::kUnknown},  // a "." in a folder name is no extension
  };
  for (const auto& [name, format] : cases) EXPECT_EQ(imageFormatOf(name), format) << name;
}

TEST_F(ImageFileTest, RoundTripsBetweenBmpAndPngKeepEveryPixel) {
  const GreyImage image = sim::fingertipRings(400, 300);
  ASSERT_TRUE(saveGreyImage(folder.file("a.bmp"), image));
  GreyImage fromBmp;
  ASSERT_TRUE(loadGreyImage(folder.file("a.bmp"), fromBmp));
  ASSERT_TRUE(saveGreyImage(folder.file("b.PNG"), fromBmp));
  GreyImage fromPng;
  ASSERT_TRUE(loadGreyImage(folder.file("b.PNG"), fromPng));
  ASSERT_TRUE(saveGreyImage(folder.file("c.Bmp"), fromPng));
  EXPECT_EQ(fromPng.rows, 400);
  EXPECT_EQ(fromPng.cols, 300);
  EXPECT_EQ(fromPng.pixels, image.pixels);
  EXPECT_EQ(testsupport::readBytes(folder.file("c.Bmp")), testsupport::readBytes(folder.file("a.bmp")));
}

TEST_F(ImageFileTest, UnknownExtensionsAreRefusedWithTheFileName) {
  const GreyImage image(2, 2, 7);
  EXPECT_FALSE(saveGreyImage(folder.file("a.jpg"), image));
  EXPECT_EQ(base::currentError(), base::kImageExtension);
  EXPECT_NE(base::takeErrorMessage().find(folder.file("a.jpg")), std::string::npos);

  uint8_t* pixels = nullptr;
  int32_t rows = -1;
  int32_t cols = -1;
  readImageFile(".bmp", &pixels, &rows, &cols);
  EXPECT_EQ(lastErrorCode(), base::kImageExtension);
  EXPECT_EQ(pixels, nullptr);
  EXPECT_TRUE(folder.entries().empty());
}

TEST_F(ImageFileTest, NothingHappensWhileAnErrorIsPending) {
  const GreyImage image(2, 2, 7);
  base::raiseError(base::kOpenFile, "earlier.bmp");
  EXPECT_FALSE(saveGreyImage(folder.file("a.bmp"), image));
  GreyImage out;
  EXPECT_FALSE(loadGreyImage(folder.file("a.bmp"), out));
  EXPECT_TRUE(folder.entries().empty());
  EXPECT_EQ(base::takeErrorMessage(), "cannot open file earlier.bmp") << "the pending error is kept as it was";
}

TEST_F(ImageFileTest, AFailedLoadLeavesTheImageAsItWasAndTheErrorPending) {
  GreyImage out(1, 1, 42);
  EXPECT_FALSE(loadGreyImage(folder.file("absent.png"), out));
  EXPECT_EQ(base::currentError(), base::kOpenFile);
  EXPECT_EQ(out.rows, 1);
  EXPECT_EQ(out.pixels, std::vector<uint8_t>{42});
}

TEST_F(ImageFileTest, RefusesMissingArgumentsAndInconsistentImages) {
  uint8_t* pixels = nullptr;
  int32_t rows = 0;
  readImageFile(nullptr, &pixels, &rows, &rows);
  EXPECT_EQ(lastErrorCode(), base::kBadArgument);
  base::clearError();
  readImageFile("a.png", &pixels, &rows, nullptr);
  EXPECT_EQ(lastErrorCode(), base::kBadArgument);
  base::clearError();
  writeImageFile(nullptr, nullptr, 1, 1);
  EXPECT_EQ(lastErrorCode(), base::kBadArgument);
  base::clearError();
  GreyImage broken(2, 2, 0);
  broken.pixels.pop_back();
  EXPECT_FALSE(saveGreyImage(folder.file("a.png"), broken));
  EXPECT_EQ(lastErrorCode(), base::kBadArgument);
  base::clearError();
  EXPECT_FALSE(saveGreyImage(folder.file("a.png"), GreyImage()));
  EXPECT_EQ(lastErrorCode(), base::kBadArgument);
  EXPECT_TRUE(folder.entries().empty());
}

TEST_F(ImageFileTest, AReplacedFileChangesOnlyWhenTheNewOneIsComplete) {
  const GreyImage first = sim::fingertipRings(10, 10);
  ASSERT_TRUE(saveGreyImage(folder.file("keep.png"), first));
  const std::vector<uint8_t> before = testsupport::readBytes(folder.file("keep.png"));
  // Refused before anything is written: the old file stays.
  EXPECT_FALSE(saveGreyImage(folder.file("keep.png"), GreyImage(16385, 1, 0)));
  EXPECT_EQ(testsupport::readBytes(folder.file("keep.png")), before);
  base::clearError();
  // A complete write replaces it, and no temporary file is left over.
  ASSERT_TRUE(saveGreyImage(folder.file("keep.png"), sim::fingertipRings(12, 8)));
  GreyImage back;
  ASSERT_TRUE(loadGreyImage(folder.file("keep.png"), back));
  EXPECT_EQ(back.rows, 12);
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"keep.png"});
}

}  // namespace
}  // namespace ridgekit::imagefile

namespace ridgekit::imagefile {
namespace {

// The main job converts the bundled sample; it must stay a readable
// captured-size image.
TEST(BundledSampleTest, IsA300By400GreyBmp) {
  base::clearError();
  GreyImage sample;
  ASSERT_TRUE(loadGreyImage(std::string(RIDGEKIT_SOURCE_DIR) + "/docs/sample.bmp", sample)) << base::takeErrorMessage();
  EXPECT_EQ(sample.cols, 300);
  EXPECT_EQ(sample.rows, 400);
}

}  // namespace
}  // namespace ridgekit::imagefile
