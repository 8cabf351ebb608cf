/*
 * Checks the image file layer: choosing a format from the file name, loading and saving grey
 * images as BMP or PNG, reading only the size from a header, and the C entry points readImageFile
 * and writeImageFile. Palette files are built byte by byte through paletteFile, then loaded both
 * with and without PaletteUse::kGreyLevels. Every call reports through the shared error registry
 * and does nothing while an error is pending, so each test clears the registry before the next
 * call. Files go into a TempFolder, and its listing shows that refused saves leave nothing behind.
 */
#include "imagefile/image_file.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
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
  // Clearing on both sides matters because a pending error left by an earlier test would make
  // every load and save here return false at once.
  void SetUp() override { base::clearError(); }
  void TearDown() override { base::clearError(); }
  testsupport::TempFolder folder;
};

// The extension is the text after the last "." of the last path part, and "/" and "\\" both
// separate parts; a name whose only "." is its first character, or that ends in ".", has no
// extension.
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
  // The name is streamed into the failure message so a failing case shows which input it was.
  for (const auto& [name, format] : cases) EXPECT_EQ(imageFormatOf(name), format) << name;
}

// An 8-bit palette file holding `indices` (rows x cols) with the given RGB
// palette, as a BMP (bottom-up, 4-byte entries) or a PNG (PLTE chunk).
std::vector<uint8_t> paletteFile(ImageFormat format, int32_t rows, int32_t cols, const std::vector<uint8_t>& indices,
                                 const std::vector<std::array<uint8_t, 3>>& palette) {
  // The file is built in b; le32 appends little-endian fields for BMP, and be32 appends big-endian
  // fields to any vector for PNG.
  std::vector<uint8_t> b;
  auto le32 = [&b](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto be32 = [](std::vector<uint8_t>& to, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) to.push_back(static_cast<uint8_t>(v >> s));
  };
  if (format == ImageFormat::kBmp) {
    // BMP rows are padded to a multiple of 4 bytes: 4 columns give a stride of 4, and 5 columns
    // give (5 + 3) / 4 * 4 = 8.
    const auto stride = static_cast<uint32_t>((cols + 3) / 4 * 4);
    // Pixel data starts after the 14-byte file header, the 40-byte info header and 4 bytes per
    // palette entry; with 256 entries that is 54 + 1024 = 1078.
    const auto offset = static_cast<uint32_t>(54 + 4 * palette.size());
    b = {'B', 'M'};
    // File size field, followed by the reserved field and the pixel data offset.
    le32(offset + stride * static_cast<uint32_t>(rows));
    le32(0);
    le32(offset);
    // Info header size, followed by width and a positive height, which marks the rows as stored
    // bottom-up.
    le32(40);
    le32(static_cast<uint32_t>(cols));
    le32(static_cast<uint32_t>(rows));
    // Two 16-bit fields: 1 colour plane and 8 bits per pixel.
    b.insert(b.end(), {1, 0, 8, 0});
    // No compression, no stated image size, and both resolutions left at 0.
    le32(0);
    le32(0);
    le32(0);
    le32(0);
    // The number of palette colours used, followed by 0 important colours.
    le32(static_cast<uint32_t>(palette.size()));
    le32(0);
    // A BMP palette entry is stored as blue, green, red and a reserved byte.
    for (const auto& [red, green, blue] : palette) b.insert(b.end(), {blue, green, red, 0});
    // Because the rows are bottom-up, the last image row is written first.
    for (int32_t r = rows - 1; r >= 0; --r) {
      const auto* row = indices.data() + static_cast<std::size_t>(r * cols);
      b.insert(b.end(), row, row + cols);
      // Zero padding up to the stride; with 4 columns it adds nothing.
      b.resize(b.size() + (stride - static_cast<uint32_t>(cols)), 0);
    }
    return b;
  }
  // A chunk is its data length, then type and data, then a CRC; start points past the length
  // field, so the CRC covers only the type and the data.
  auto chunk = [&b, &be32](const char* type, const std::vector<uint8_t>& data) {
    be32(b, static_cast<uint32_t>(data.size()));
    const std::size_t start = b.size();
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), data.begin(), data.end());
    be32(b, static_cast<uint32_t>(crc32(0, b.data() + start, static_cast<uInt>(b.size() - start))));
  };
  b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  be32(header, static_cast<uint32_t>(cols));
  be32(header, static_cast<uint32_t>(rows));
  // Bit depth 8, colour type 3 (palette), then compression, filter and interlace all 0.
  header.insert(header.end(), {8, 3, 0, 0, 0});
  chunk("IHDR", header);
  std::vector<uint8_t> plte;
  for (const auto& [red, green, blue] : palette) plte.insert(plte.end(), {red, green, blue});
  chunk("PLTE", plte);
  std::vector<uint8_t> raw;
  for (int32_t r = 0; r < rows; ++r) {
    // Filter byte 0 (none) before each row, as PNG image data requires.
    raw.push_back(0);
    raw.insert(raw.end(), indices.begin() + r * cols, indices.begin() + (r + 1) * cols);
  }
  // compressBound gives room for the worst case; compress then lowers size to the real length, and
  // the vector is cut to it.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(size);
  compress(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
  packed.resize(size);
  chunk("IDAT", packed);
  chunk("IEND", {});
  return b;
}

// Each level v becomes the palette entry (v, v, v).
std::vector<std::array<uint8_t, 3>> greys(const std::vector<int>& levels) {
  std::vector<std::array<uint8_t, 3>> p;
  for (int v : levels) p.push_back({static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v)});
  return p;
}

std::vector<int> levels(int count, int (*f)(int)) {
  std::vector<int> v;
  for (int i = 0; i < count; ++i) v.push_back(f(i));
  return v;
}

TEST_F(ImageFileTest, GreyPalettesAreAppliedForScoringWhileTheReadersKeepTheirIndexBytes) {
  const std::vector<uint8_t> indices = {0, 1, 2, 3, 3, 2, 1, 0, 2, 2, 0, 1};  // 3 rows of 4
  auto colour = greys(levels(256, [](int i) { return i; }));
  // One non-grey entry turns the whole palette into a colour one; the last case expects
  // kGreyLevels to leave the index bytes unchanged for it.
  colour[2] = {200, 10, 10};
  struct Case {
    const char* what;
    std::vector<std::array<uint8_t, 3>> palette;
    std::vector<uint8_t> grey;  // what scoring sees
  };
  // In the reversed case, index i reads as grey 255 - i, so index 2 gives 253; in the four-entry
  // case, index 3 gives 0.
  const Case cases[] = {
      {"identity", greys(levels(256, [](int i) { return i; })), indices},
      {"reversed",
       greys(levels(256, [](int i) { return 255 - i; })),
       {255, 254, 253, 252, 252, 253, 254, 255, 253, 253, 255, 254}},
      {"four entries, shuffled", greys({90, 30, 250, 0}), {90, 30, 250, 0, 0, 250, 30, 90, 250, 250, 90, 30}},
      {"colour: index bytes kept", colour, indices},
  };
  for (const ImageFormat format : {ImageFormat::kBmp, ImageFormat::kPng}) {
    for (const Case& c : cases) {
      const std::string file = folder.file(format == ImageFormat::kBmp ? "p.bmp" : "p.png");
      SCOPED_TRACE(file + " " + c.what);
      testsupport::writeBytes(file, paletteFile(format, 3, 4, indices, c.palette));
      GreyImage asStored, asSeen;
      // The default load keeps the stored index bytes, while the kGreyLevels load maps each index
      // through the palette.
      ASSERT_TRUE(loadGreyImage(file, asStored)) << base::takeErrorMessage();
      ASSERT_TRUE(loadGreyImage(file, asSeen, PaletteUse::kGreyLevels)) << base::takeErrorMessage();
      EXPECT_EQ(asStored.pixels, indices);
      EXPECT_EQ(asSeen.pixels, c.grey);
      uint8_t* pixels = nullptr;
      int32_t rows = 0, cols = 0;
      ::readImageFile(file.c_str(), &pixels, &rows, &cols);
      // This is asserted before the buffer is touched, because pixels is only filled when the read
      // succeeds; 12 is 3 rows times 4 columns.
      ASSERT_EQ(base::currentError(), 0);
      EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 12), indices) << "the C interface hands out index bytes";
      ::releaseImageBuffer(pixels);
    }
  }
}

TEST_F(ImageFileTest, TheSizeComesFromTheHeaderAlone) {
  const GreyImage image = sim::fingertipRings(40, 30);
  for (const char* name : {"s.bmp", "s.png"}) {
    ASSERT_TRUE(saveGreyImage(folder.file(name), image));
    int32_t rows = 0, cols = 0;
    ASSERT_TRUE(readImageSize(folder.file(name), rows, cols)) << base::takeErrorMessage();
    EXPECT_EQ(rows, 40);
    EXPECT_EQ(cols, 30);
  }
  // The pixel data of this PNG is cut away: only the header is read, so the
  // size still comes, while a full read fails.
  std::vector<uint8_t> png = testsupport::readBytes(folder.file("s.png"));
  // 33 bytes are the 8-byte signature plus the IHDR chunk (4 length, 4 type, 13 data, 4 CRC), and
  // 12 more bytes start the next chunk.
  png.resize(33 + 12);  // signature, header chunk and the start of the next
  testsupport::writeBytes(folder.file("cut.png"), png);
  int32_t rows = 0, cols = 0;
  EXPECT_TRUE(readImageSize(folder.file("cut.png"), rows, cols)) << base::takeErrorMessage();
  EXPECT_EQ(rows, 40);
  GreyImage whole;
  EXPECT_FALSE(loadGreyImage(folder.file("cut.png"), whole));
  // The failed load leaves its error pending, and the next call would do nothing until it is
  // cleared.
  base::clearError();
  // Refusals of the header stand: a BMP whose rows do not fit the file.
  std::vector<uint8_t> bmp = testsupport::readBytes(folder.file("s.bmp"));
  // This keeps the 1078 bytes of headers and palette plus 30 pixel bytes, far less than the 40
  // padded rows the header promises.
  bmp.resize(1078 + 30);
  testsupport::writeBytes(folder.file("cut.bmp"), bmp);
  EXPECT_FALSE(readImageSize(folder.file("cut.bmp"), rows, cols));
  // readImageSize still checks the header against the file length and raises kReadFile.
  EXPECT_EQ(base::currentError(), base::kReadFile);
}

TEST_F(ImageFileTest, RoundTripsBetweenBmpAndPngKeepEveryPixel) {
  const GreyImage image = sim::fingertipRings(400, 300);
  ASSERT_TRUE(saveGreyImage(folder.file("a.bmp"), image));
  GreyImage fromBmp;
  ASSERT_TRUE(loadGreyImage(folder.file("a.bmp"), fromBmp));
  // The upper-case and mixed-case extensions also check that the format choice ignores case.
  ASSERT_TRUE(saveGreyImage(folder.file("b.PNG"), fromBmp));
  GreyImage fromPng;
  ASSERT_TRUE(loadGreyImage(folder.file("b.PNG"), fromPng));
  ASSERT_TRUE(saveGreyImage(folder.file("c.Bmp"), fromPng));
  EXPECT_EQ(fromPng.rows, 400);
  EXPECT_EQ(fromPng.cols, 300);
  EXPECT_EQ(fromPng.pixels, image.pixels);
  // Writing the same pixels again as BMP must give the same bytes as the first BMP, so nothing
  // else in the output changes across the round trip.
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
  // ".bmp" has no extension, so it is refused by its name before any file is touched, and pixels
  // stays null.
  readImageFile(".bmp", &pixels, &rows, &cols);
  EXPECT_EQ(lastErrorCode(), base::kImageExtension);
  EXPECT_EQ(pixels, nullptr);
  EXPECT_TRUE(folder.entries().empty());
}

TEST_F(ImageFileTest, NothingHappensWhileAnErrorIsPending) {
  const GreyImage image(2, 2, 7);
  // A raised error stays pending until it is taken or cleared.
  base::raiseError(base::kOpenFile, "earlier.bmp");
  EXPECT_FALSE(saveGreyImage(folder.file("a.bmp"), image));
  GreyImage out;
  EXPECT_FALSE(loadGreyImage(folder.file("a.bmp"), out));
  EXPECT_TRUE(folder.entries().empty());
  // Taking the message shows that neither refused call replaced the earlier error with one of its
  // own.
  EXPECT_EQ(base::takeErrorMessage(), "cannot open file earlier.bmp") << "the pending error is kept as it was";
}

TEST_F(ImageFileTest, AFailedLoadLeavesTheImageAsItWasAndTheErrorPending) {
  GreyImage out(1, 1, 42);
  EXPECT_FALSE(loadGreyImage(folder.file("absent.png"), out));
  EXPECT_EQ(base::currentError(), base::kOpenFile);
  EXPECT_EQ(out.rows, 1);
  // The output image is written only after a successful read, so the old 1 x 1 contents survive.
  EXPECT_EQ(out.pixels, std::vector<uint8_t>{42});
}

TEST_F(ImageFileTest, RefusesMissingArgumentsAndInconsistentImages) {
  uint8_t* pixels = nullptr;
  int32_t rows = 0;
  // rows is passed for both sizes so that only the null file name is at fault; after each refusal
  // the error is cleared, or the next call would be skipped.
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
  // Three pixels for a 2 x 2 image: the sizes no longer match the buffer.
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
  // The listing shows that the replacement left no extra file beside keep.png.
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"keep.png"});
}

}  // namespace
}  // namespace ridgekit::imagefile

namespace ridgekit::imagefile {
namespace {

// The main job converts the bundled sample; it must stay a readable
// captured-size image.
TEST(BundledSampleTest, IsA300By400GreyBmp) {
  // This test has no fixture, so it clears the registry itself.
  base::clearError();
  GreyImage sample;
  ASSERT_TRUE(loadGreyImage(std::string(RIDGEKIT_SOURCE_DIR) + "/docs/sample.bmp", sample)) << base::takeErrorMessage();
  EXPECT_EQ(sample.cols, 300);
  EXPECT_EQ(sample.rows, 400);
}

}  // namespace
}  // namespace ridgekit::imagefile
