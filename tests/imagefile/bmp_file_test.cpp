/*
 * Tests the 8-bit BMP writer and reader through files in a temporary folder. The writer stores a
 * 14-byte file header, a 40-byte info header and a 256-entry grey palette, so pixels start at
 * 1078. Rows are stored bottom-up and padded to a multiple of 4 bytes. The reader accepts both
 * bottom-up and top-down files and fills a cut-short last row with zeros. It refuses bad headers
 * with an error code and message in the shared registry. The read helper starts every output at a
 * sentinel value, so the tests can see which outputs a refusal still writes.
 */
#include "imagefile/bmp_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/error_registry.h"
#include "imagefile/grey_image.h"
#include "sim/ridge_pattern.h"
#include "support/temp_folder.h"

namespace ridgekit::imagefile {
namespace {

using testsupport::readBytes;
using testsupport::writeBytes;

uint32_t at32(const std::vector<uint8_t>& b, std::size_t i) {
  // Little-endian 32-bit read. The top byte is widened first so shifting it by 24 stays within
  // uint32_t.
  return static_cast<uint32_t>(b[i] | (b[i + 1] << 8) | (b[i + 2] << 16)) | (static_cast<uint32_t>(b[i + 3]) << 24);
}
// Little-endian 16-bit read.
uint16_t at16(const std::vector<uint8_t>& b, std::size_t i) { return static_cast<uint16_t>(b[i] | (b[i + 1] << 8)); }
void set32(std::vector<uint8_t>& b, std::size_t i, uint32_t v) {
  // Writes v little-endian, low byte first.
  for (std::size_t k = 0; k < 4; ++k) b[i + k] = static_cast<uint8_t>(v >> (8 * k));
}
void set16(std::vector<uint8_t>& b, std::size_t i, uint32_t v) {
  b[i] = static_cast<uint8_t>(v);
  b[i + 1] = static_cast<uint8_t>(v >> 8);
}

// A hand-made 8-bit BMP: `fileRows` are the stored rows in file order,
// `heightField` is written as is (negative for top-down files).
std::vector<uint8_t> makeBmp(int32_t width, int32_t heightField, const std::vector<std::vector<uint8_t>>& fileRows) {
  // Row length rounded up to a multiple of 4: width 257 gives 260, and width 1 gives 4.
  const std::size_t stride = (static_cast<std::size_t>(width) + 3) / 4 * 4;
  // 1078 = 14 + 40 + 256 × 4. The palette stays all zero here, yet the reads below still return
  // the stored byte values.
  std::vector<uint8_t> b(1078, 0);
  b[0] = 'B';
  b[1] = 'M';
  // Offsets: 10 is the pixel data offset, 14 the info header size, 18 the width, 22 the height, 26
  // the planes and 28 the bits per pixel. Compression at 30 is left at 0.
  set32(b, 10, 1078);
  set32(b, 14, 40);
  set32(b, 18, static_cast<uint32_t>(width));
  set32(b, 22, static_cast<uint32_t>(heightField));
  set16(b, 26, 1);
  set16(b, 28, 8);
  for (const auto& row : fileRows) {
    std::vector<uint8_t> stored(row);
    stored.resize(stride, 0);
    b.insert(b.end(), stored.begin(), stored.end());
  }
  // The file size is known only after the rows are appended.
  set32(b, 2, static_cast<uint32_t>(b.size()));
  return b;
}

class BmpFileTest : public ::testing::Test {
 protected:
  void SetUp() override { base::clearError(); }
  void TearDown() override { base::clearError(); }

  struct Read {
    int32_t code;
    std::string message;
    uint8_t* pixels;
    int32_t height;
    int32_t width;
    std::vector<uint8_t> bytes;
  };
  // Reads with sentinel outputs, so untouched outputs show.
  Read read(const std::string& file) {
    // The pixels output points at sentinel_, and height and width start at -7. Any output the
    // reader leaves untouched therefore keeps its sentinel.
    Read r{0, "", sentinel(), -7, -7, {}};
    readBmpFile(file.c_str(), &r.pixels, &r.height, &r.width);
    r.code = base::currentError();
    r.message = base::takeErrorMessage();
    if (r.code == 0) {
      // Copied out, then released with std::free, the way the reader's buffer is freed here.
      r.bytes.assign(r.pixels, r.pixels + static_cast<std::size_t>(r.height) * static_cast<std::size_t>(r.width));
      std::free(r.pixels);
    }
    return r;
  }
  uint8_t* sentinel() { return &sentinel_; }

  testsupport::TempFolder folder;

 private:
  uint8_t sentinel_ = 0;
};

struct LayoutCase {
  int32_t width;
  int32_t height;
};

TEST_F(BmpFileTest, WritesTheHeaderPaletteAndPaddedBottomUpRowsAndReadsThemBack) {
  // Widths that are multiples of 4 need no padding; 257 needs 3 bytes a row.
  const LayoutCase cases[] = {{256, 3}, {257, 2}, {1, 1}, {2, 5}, {3, 4}, {300, 400}};
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const GreyImage image = sim::fingertipRings(c.height, c.width);
    const GreyImage before = image;
    const std::string file = folder.file("layout.bmp");
    writeBmpFile(file.c_str(), image.pixels.data(), image.rows, image.cols);
    ASSERT_EQ(base::currentError(), 0) << base::takeErrorMessage();
    // The writer must only read the caller's pixels.
    EXPECT_EQ(image.pixels, before.pixels) << "the caller's image is never changed";

    const std::vector<uint8_t> b = readBytes(file);
    const std::size_t stride = (static_cast<std::size_t>(c.width) + 3) / 4 * 4;
    ASSERT_EQ(b.size(), 1078 + stride * static_cast<std::size_t>(c.height));
    EXPECT_EQ(at16(b, 0), 0x4D42);
    EXPECT_EQ(at32(b, 2), b.size());
    EXPECT_EQ(at32(b, 10), 1078U);
    EXPECT_EQ(at32(b, 14), 40U);
    EXPECT_EQ(at32(b, 18), static_cast<uint32_t>(c.width));
    EXPECT_EQ(at32(b, 22), static_cast<uint32_t>(c.height));
    EXPECT_EQ(at16(b, 26), 1);
    EXPECT_EQ(at16(b, 28), 8);
    EXPECT_EQ(at32(b, 30), 0U);
    // The image size field counts padding: 257 × 2 gives 260 × 2 = 520.
    EXPECT_EQ(at32(b, 34), stride * static_cast<std::size_t>(c.height));
    EXPECT_EQ(at32(b, 46), 256U);
    EXPECT_EQ(at32(b, 50), 256U);
    for (uint32_t i = 0; i < 256; ++i) {
      // Entry i holds i in each of its three colour bytes and a zero fourth byte, giving a grey
      // ramp.
      const uint32_t expected = i | (i << 8) | (i << 16);
      ASSERT_EQ(at32(b, 54 + 4 * i), expected) << "palette entry " << i;
    }
    for (int32_t r = 0; r < c.height; ++r) {
      // Image row r is file row height − 1 − r. With height 3, row 0 starts at 1078 + 2 × stride.
      const std::size_t start = 1078 + stride * static_cast<std::size_t>(c.height - 1 - r);
      for (int32_t x = 0; x < c.width; ++x) {
        ASSERT_EQ(b[start + static_cast<std::size_t>(x)], image.at(r, x)) << "row " << r << " column " << x;
      }
      for (std::size_t p = static_cast<std::size_t>(c.width); p < stride; ++p) ASSERT_EQ(b[start + p], 0);
    }

    const Read back = read(file);
    ASSERT_EQ(back.code, 0) << back.message;
    EXPECT_EQ(back.height, c.height);
    EXPECT_EQ(back.width, c.width);
    EXPECT_EQ(back.bytes, image.pixels);
  }
}

TEST_F(BmpFileTest, BottomUpAndTopDownFilesOfOneImageReadAlike) {
  const std::vector<std::vector<uint8_t>> top = {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11, 12, 13, 14, 15}};
  // The same rows in reverse order, with height 3 instead of −3.
  const std::vector<std::vector<uint8_t>> bottom(top.rbegin(), top.rend());
  writeBytes(folder.file("down.bmp"), makeBmp(5, -3, top));
  writeBytes(folder.file("up.bmp"), makeBmp(5, 3, bottom));
  const Read down = read(folder.file("down.bmp"));
  const Read up = read(folder.file("up.bmp"));
  ASSERT_EQ(down.code, 0) << down.message;
  ASSERT_EQ(up.code, 0) << up.message;
  EXPECT_EQ(down.height, 3);
  EXPECT_EQ(down.width, 5);
  EXPECT_EQ(down.bytes, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
  EXPECT_EQ(up.bytes, down.bytes);
}

TEST_F(BmpFileTest, AFileCutInsideItsLastRowReadsWithTheMissingPixelsZero) {
  // Bottom-up: the last stored row is the image's top row.
  std::vector<uint8_t> b = makeBmp(6, 2, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}});
  // Stride is 8. The file stores row {1..6} first and {7..12} last. Cutting 6 bytes leaves 7 and 8
  // of the image's top row, so the read gives 7, 8, then four zeros, then the bottom row.
  b.resize(b.size() - 8 + 2);  // 8-byte stride: keep 2 pixels of the last row
  writeBytes(folder.file("cut.bmp"), b);
  const Read r = read(folder.file("cut.bmp"));
  ASSERT_EQ(r.code, 0) << r.message;
  EXPECT_EQ(r.bytes, (std::vector<uint8_t>{7, 8, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6}));
}

// A header field to change in a valid 4 x 2 file, the bytes to keep, and the
// expected refusal.
struct Refusal {
  const char* what;
  std::size_t offset;  // field to overwrite
  int32_t value;       // 16-bit fields: 0 leaves the field as it is
  int fieldSize;       // 2 or 4
  std::size_t keep;    // bytes of the file kept (0: all)
  int32_t code;
  bool sizesOut;  // the headers were read, so height and width are out
  int32_t height;
  int32_t width;
  const char* said = "";  // what the message must say beside the code's own text
};

TEST_F(BmpFileTest, RefusesBadFilesWithTheirCodeWithoutTouchingThePixelsOutput) {
  using namespace base;
  // Top-down heights come out as their magnitude, so −16385 gives 16385 and INT32_MIN is reported
  // as INT32_MAX. Offset 53 is one byte short of 54 = 14 + 40, the end of the headers.
  const Refusal cases[] = {
      {"no BM", 0, 0x4D41, 2, 0, kImageSignature, false, 0, 0},
      {"only part of the file header", 0, 0, 2, 10, kReadFile, false, 0, 0, "ends inside its headers"},
      {"only part of the info header", 0, 0, 2, 40, kReadFile, false, 0, 0, "ends inside its headers"},
      {"24 bits per pixel", 28, 24, 2, 0, kBitDepth, true, 2, 4},
      {"run-length compressed", 30, 1, 4, 0, kBmpCompressed, true, 2, 4},
      {"two planes", 26, 2, 2, 0, kBmpPlanes, true, 2, 4},
      {"zero width", 18, 0, 4, 0, kImageSignature, true, 2, 0},
      {"negative width", 18, -4, 4, 0, kImageSignature, true, 2, -4},
      {"zero height", 22, 0, 4, 0, kImageSignature, true, 0, 4},
      {"width above the limit", 18, 16385, 4, 0, kImageTooLarge, true, 2, 16385},
      {"height above the limit (top-down)", 22, -16385, 4, 0, kImageTooLarge, true, 16385, 4},
      {"most negative height", 22, INT32_MIN, 4, 0, kImageTooLarge, true, INT32_MAX, 4},
      {"header claims 16384 x 16384 in a tiny file", 18, 16384, 4, 0, kReadFile, true, 2, 16384,
       "ends before its last pixel row"},
      {"a whole row missing", 0, 0, 2, 1078 + 4, kReadFile, true, 2, 4, "ends before its last pixel row"},
      {"no pixel data at all", 0, 0, 2, 1078, kReadFile, true, 2, 4},
      {"pixel data offset past the end", 10, 0x7FFFFFF0, 4, 0, kReadFile, true, 2, 4},
      // Header bytes would be read as pixels.
      {"pixel data offset 0", 10, 0, 4, 0, kImageSignature, true, 2, 4, "offset points into the file's headers"},
      {"pixel data offset inside the file header", 10, 10, 4, 0, kImageSignature, true, 2, 4,
       "into the file's headers"},
      {"pixel data offset 53", 10, 53, 4, 0, kImageSignature, true, 2, 4, "into the file's headers"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> b = makeBmp(4, 2, {{1, 2, 3, 4}, {5, 6, 7, 8}});
    // Four-byte fields are always written, even with 0. Two-byte fields are written only when the
    // value is non-zero, so cases that only cut the file change no field.
    if (c.fieldSize == 4) {
      set32(b, c.offset, static_cast<uint32_t>(c.value));
    } else if (c.value != 0) {
      set16(b, c.offset, static_cast<uint32_t>(c.value));
    }
    // Keeping 10 bytes cuts the 14-byte file header, and keeping 40 cuts the info header. Keeping
    // 1078 + 4 keeps only the first of the two 4-byte rows.
    if (c.keep != 0) b.resize(c.keep);
    const std::string file = folder.file("bad.bmp");
    writeBytes(file, b);
    const Read r = read(file);
    EXPECT_EQ(r.code, c.code) << r.message;
    EXPECT_FALSE(r.message.empty());
    EXPECT_EQ(r.pixels, sentinel()) << "the pixels output is only written on success";
    if (c.sizesOut) {
      EXPECT_EQ(r.height, c.height);
      EXPECT_EQ(r.width, c.width);
    } else {
      EXPECT_EQ(r.height, -7);
      EXPECT_EQ(r.width, -7);
    }
    // These codes come from reading the file itself, so their messages include the path.
    if (c.code == kReadFile || c.code == kBmpCompressed || c.code == kBmpPlanes) {
      EXPECT_NE(r.message.find(file), std::string::npos) << "the message names the file";
    }
    // An empty `said` is found in any message, so only cases that set it check its text.
    EXPECT_NE(r.message.find(c.said), std::string::npos) << r.message;
  }
  writeBytes(folder.file("empty.bmp"), {});
  const Read empty = read(folder.file("empty.bmp"));
  EXPECT_EQ(empty.code, kReadFile);
  EXPECT_NE(empty.message.find("the file is empty"), std::string::npos) << empty.message;
}

TEST_F(BmpFileTest, PixelsRightAfterTheHeadersAreAccepted) {
  // A file without a palette: the pixels start at 54, where the palette would.
  std::vector<uint8_t> b = makeBmp(4, 2, {{1, 2, 3, 4}, {5, 6, 7, 8}});
  // Drops the 1024 palette bytes, points the data offset at 54, and sets the colours-used field at
  // 46 to 0.
  b.erase(b.begin() + 54, b.begin() + 1078);
  set32(b, 10, 54);
  set32(b, 46, 0);
  writeBytes(folder.file("bare.bmp"), b);
  const Read r = read(folder.file("bare.bmp"));
  ASSERT_EQ(r.code, 0) << r.message;
  EXPECT_EQ(r.bytes, (std::vector<uint8_t>{5, 6, 7, 8, 1, 2, 3, 4}));  // bottom-up: the file's first row is the last
}

TEST_F(BmpFileTest, RefusedDepthCarriesTheBitsPerPixelValue) {
  std::vector<uint8_t> b = makeBmp(4, 1, {{1, 2, 3, 4}});
  set16(b, 28, 24);
  writeBytes(folder.file("rgb.bmp"), b);
  const Read r = read(folder.file("rgb.bmp"));
  // Builds the registry's own message for kBitDepth with 24. Matching it shows the reader passes
  // the file's depth value.
  base::raiseError(base::kBitDepth, 24);
  EXPECT_EQ(r.message, base::takeErrorMessage());
}

TEST_F(BmpFileTest, AMissingFileIsRefusedWithItsName) {
  const std::string file = folder.file("absent.bmp");
  const Read r = read(file);
  EXPECT_EQ(r.code, base::kOpenFile);
  EXPECT_NE(r.message.find(file), std::string::npos);
}

TEST_F(BmpFileTest, WriterRefusesImagesThatCannotBeStoredAndCreatesNoFile) {
  const uint8_t pixel = 0;
  struct Bad {
    const uint8_t* pixels;
    int32_t height;
    int32_t width;
    int32_t code;
  };
  const Bad cases[] = {
      {nullptr, 1, 1, base::kBadArgument},      {&pixel, 0, 1, base::kBadArgument},
      {&pixel, 1, -1, base::kBadArgument},      {&pixel, 1, 16385, base::kImageTooLarge},
      {&pixel, 16385, 1, base::kImageTooLarge},
  };
  for (const Bad& c : cases) {
    writeBmpFile(folder.file("out.bmp").c_str(), c.pixels, c.height, c.width);
    EXPECT_EQ(base::currentError(), c.code);
    base::clearError();
  }
  // An empty folder shows that no refusal created a file, not even a partial one.
  EXPECT_TRUE(folder.entries().empty());
}

TEST_F(BmpFileTest, AFailedWriteLeavesNoFileBehind) {
  const GreyImage image = sim::fingertipRings(4, 4);
  // The target is a folder: the complete temporary file cannot replace it.
  std::filesystem::create_directory(folder.path() / "taken.bmp");
  writeBmpFile(folder.file("taken.bmp").c_str(), image.pixels.data(), 4, 4);
  EXPECT_EQ(base::currentError(), base::kWriteFile);
  // Only the folder remains, so the failed write left no temporary file behind.
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"taken.bmp"});
  EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "taken.bmp"));
  base::clearError();
  // A missing folder: nothing can be opened.
  writeBmpFile(folder.file("missing/out.bmp").c_str(), image.pixels.data(), 4, 4);
  // Here the file cannot be opened at all, which is reported as kOpenFile rather than kWriteFile.
  EXPECT_EQ(base::currentError(), base::kOpenFile);
}

}  // namespace
}  // namespace ridgekit::imagefile
