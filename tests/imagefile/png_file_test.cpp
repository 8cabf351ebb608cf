/*
 * Tests the PNG reader and writer at the C level: readPngFile returns a buffer that is released
 * here with std::free, and writePngFile writes 8-bit grey. Helpers build PNGs by hand (signature,
 * chunks with CRCs, zlib-compressed rows with filter bytes), so header fields the writer never
 * produces can still be set. The Read helper fills the outputs in advance with a sentinel pointer
 * and sizes of -7, so each case shows which outputs the reader stored before it failed. Errors go
 * through the shared registry, which is cleared around each test; the refusal cases check the
 * code, the message, a null pixel pointer and the stored sizes.
 */
#include "imagefile/png_file.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/error_registry.h"
#include "base/log.h"
#include "imagefile/grey_image.h"
#include "sim/ridge_pattern.h"
#include "support/temp_folder.h"

namespace ridgekit::imagefile {
namespace {

using testsupport::readBytes;
using testsupport::writeBytes;

const std::vector<uint8_t> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Reads the big-endian 32-bit value at offset i; for example, the bytes 0, 0, 0, 30 give 30.
uint32_t big32(const std::vector<uint8_t>& b, std::size_t i) {
  return (static_cast<uint32_t>(b[i]) << 24) | static_cast<uint32_t>(b[i + 1] << 16) |
         static_cast<uint32_t>(b[i + 2] << 8) | b[i + 3];
}
void putBig32(std::vector<uint8_t>& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

// The CRC starts after the length field, so it covers the type and the data only.
void appendChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
  putBig32(png, static_cast<uint32_t>(data.size()));
  const std::size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  const auto crc = static_cast<uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start)));
  putBig32(png, crc);
}

// A hand-made PNG whose header claims width x height while its image data is
// `raw` (filter bytes included), compressed.
std::vector<uint8_t> makePng(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType,
                             const std::vector<uint8_t>& raw) {
  std::vector<uint8_t> png = kSignature;
  std::vector<uint8_t> ihdr;
  putBig32(ihdr, width);
  putBig32(ihdr, height);
  ihdr.insert(ihdr.end(), {depth, colourType, 0, 0, 0});
  appendChunk(png, "IHDR", ihdr);
  if (colourType == 3) appendChunk(png, "PLTE", std::vector<uint8_t>(3 * 256, 0));
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(size);
  compress(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
  packed.resize(size);
  appendChunk(png, "IDAT", packed);
  appendChunk(png, "IEND", {});
  return png;
}

class PngFileTest : public ::testing::Test {
 protected:
  void SetUp() override { base::clearError(); }
  void TearDown() override { base::clearError(); }

  // Everything one readPngFile call leaves behind: the pending code and message, the outputs, and
  // a copy of the pixels on success.
  struct Read {
    int32_t code;
    std::string message;
    uint8_t* pixels;
    int32_t height;
    int32_t width;
    std::vector<uint8_t> bytes;
  };
  static Read read(const std::string& file) {
    // A non-null sentinel, together with sizes of -7, shows whether the reader wrote each output:
    // on failure the pointer must become null, and a size of -7 means it was not stored.
    static uint8_t sentinel = 0;
    Read r{0, "", &sentinel, -7, -7, {}};
    readPngFile(file.c_str(), &r.pixels, &r.height, &r.width);
    r.code = base::currentError();
    r.message = base::takeErrorMessage();
    if (r.code == 0) {
      // The byte count is worked out in size_t so that large sizes do not overflow int; the buffer
      // is then released with std::free.
      r.bytes.assign(r.pixels, r.pixels + static_cast<std::size_t>(r.height) * static_cast<std::size_t>(r.width));
      std::free(r.pixels);
    }
    return r;
  }

  testsupport::TempFolder folder;
};

TEST_F(PngFileTest, WrittenImagesReadBackUnchanged) {
  // The sizes cover a single pixel, a single row, a single column, 257 columns and a full-size
  // scan.
  const std::pair<int32_t, int32_t> sizes[] = {{1, 1}, {1, 7}, {7, 1}, {3, 257}, {400, 300}};
  for (const auto& [rows, cols] : sizes) {
    SCOPED_TRACE(std::to_string(cols) + " x " + std::to_string(rows));
    const GreyImage image = sim::fingertipRings(rows, cols);
    const std::string file = folder.file("round.png");
    writePngFile(file.c_str(), image.pixels.data(), rows, cols);
    ASSERT_EQ(base::currentError(), 0) << base::takeErrorMessage();
    const Read r = read(file);
    ASSERT_EQ(r.code, 0) << r.message;
    EXPECT_EQ(r.height, rows);
    EXPECT_EQ(r.width, cols);
    EXPECT_EQ(r.bytes, image.pixels);
  }
}

TEST_F(PngFileTest, WritesAPlainEightBitGreyStreamWithNoOtherChunks) {
  const GreyImage image = sim::fingertipRings(20, 30);
  const std::string file = folder.file("plain.png");
  writePngFile(file.c_str(), image.pixels.data(), 20, 30);
  ASSERT_EQ(base::currentError(), 0);
  const std::vector<uint8_t> b = readBytes(file);
  ASSERT_GT(b.size(), 33U);
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 8), kSignature);
  std::vector<std::string> types;
  // The walk starts after the 8-byte signature; each chunk takes 12 bytes (length, type, CRC) plus
  // its data length.
  for (std::size_t at = 8; at + 12 <= b.size();) {
    const uint32_t length = big32(b, at);
    types.emplace_back(b.begin() + static_cast<std::ptrdiff_t>(at + 4),
                       b.begin() + static_cast<std::ptrdiff_t>(at + 8));
    at += 12 + length;
  }
  ASSERT_FALSE(types.empty());
  EXPECT_EQ(types.front(), "IHDR");
  EXPECT_EQ(types.back(), "IEND");
  for (std::size_t i = 1; i + 1 < types.size(); ++i) EXPECT_EQ(types[i], "IDAT");
  // IHDR data starts at 8 + 4 + 4 = 16: width at 16, height at 20, depth at 24, colour type at 25
  // and interlace at 28.
  EXPECT_EQ(big32(b, 16), 30U);  // width
  EXPECT_EQ(big32(b, 20), 20U);  // height
  EXPECT_EQ(b[24], 8);           // bit depth
  EXPECT_EQ(b[25], 0);           // greyscale
  EXPECT_EQ(b[28], 0);           // not interlaced
}

TEST_F(PngFileTest, PaletteFilesYieldTheirIndexBytes) {
  const std::vector<uint8_t> raw = {0, 5, 250, 7, 0, 1, 2, 3};  // two rows of 3, each after a filter byte 0
  writeBytes(folder.file("pal.png"), makePng(3, 2, 8, 3, raw));
  const Read r = read(folder.file("pal.png"));
  ASSERT_EQ(r.code, 0) << r.message;
  // The palette is all zeros, so getting 5, 250 and 7 back shows that the reader returns indices,
  // not colours.
  EXPECT_EQ(r.bytes, (std::vector<uint8_t>{5, 250, 7, 1, 2, 3}));
}

struct Refusal {
  const char* what;
  std::vector<uint8_t> bytes;
  int32_t code;
  // Both sizes hold what the reader stored before it failed.
  int32_t height;  // -7: not read
  int32_t width;
  // find("") is found at position 0, so a case with no text requirement always passes that check.
  const char* said = "";  // what the message must say beside the code's own text
};

TEST_F(PngFileTest, RefusesBadFilesWithTheirCodeAndNoPixels) {
  using namespace base;
  // Two rows of 3 grey bytes, each after filter byte 0.
  const std::vector<uint8_t> row3 = {0, 1, 2, 3, 0, 4, 5, 6};
  const Refusal cases[] = {
      {"empty file", {}, kReadFile, -7, -7, "the file is empty"},
      {"seven bytes", std::vector<uint8_t>(kSignature.begin(), kSignature.begin() + 7), kReadFile, -7, -7,
       "shorter than the 8-byte PNG signature"},
      {"eight bytes of text", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n'}, kImageSignature, -7, -7},
      {"signature only", kSignature, kPngLibrary, -7, -7, "the file ends early"},
      {"16-bit grey", makePng(3, 2, 16, 0, std::vector<uint8_t>(14, 0)), kBitDepth, 2, 3},
      {"8-bit RGB", makePng(3, 2, 8, 2, std::vector<uint8_t>(20, 0)), kColourType, 2, 3},
      {"8-bit grey with alpha", makePng(3, 2, 8, 4, std::vector<uint8_t>(14, 0)), kColourType, 2, 3},
      {"zero width", makePng(0, 2, 8, 0, row3), kPngLibrary, -7, -7},
      {"width above the limit", makePng(16385, 2, 8, 0, row3), kImageTooLarge, 2, 16385},
      {"height above the limit", makePng(3, 20000, 8, 0, row3), kImageTooLarge, 20000, 3},
      // Data for 2 rows of 3 bytes cannot fill 16384 x 16384: refused before
      // any image-sized allocation.
      {"header far larger than the file", makePng(16384, 16384, 8, 0, row3), kReadFile, 16384, 16384,
       "promises 16384 x 16384 pixels"},
      {"fewer rows of data than the header says", makePng(3, 9, 8, 0, row3), kPngLibrary, 9, 3},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = folder.file("bad.png");
    writeBytes(file, c.bytes);
    const Read r = read(file);
    EXPECT_EQ(r.code, c.code) << r.message;
    EXPECT_FALSE(r.message.empty());
    EXPECT_EQ(r.pixels, nullptr) << "the pixels output holds none on failure";
    EXPECT_EQ(r.height, c.height);
    EXPECT_EQ(r.width, c.width);
    EXPECT_NE(r.message.find(c.said), std::string::npos) << r.message;
    // File-level read failures also name the file in their message.
    if (c.code == kReadFile) {
      EXPECT_NE(r.message.find(file), std::string::npos);
    }
  }
}

TEST_F(PngFileTest, ACutOffFileRaisesTheLibraryMessageAndLaterReadsStillWork) {
  const GreyImage image = sim::fingertipRings(400, 300);
  const std::string whole = folder.file("whole.png");
  writePngFile(whole.c_str(), image.pixels.data(), 400, 300);
  ASSERT_EQ(base::currentError(), 0);
  std::vector<uint8_t> b = readBytes(whole);
  // Cutting the file in half keeps the header, so the sizes are stored before the data runs out.
  b.resize(b.size() / 2);
  const std::string cut = folder.file("cut.png");
  writeBytes(cut, b);
  const Read r = read(cut);
  EXPECT_EQ(r.code, base::kPngLibrary) << r.message;
  EXPECT_NE(r.message.find("the file ends early (it is cut short)"), std::string::npos) << r.message;
  EXPECT_EQ(r.pixels, nullptr);
  EXPECT_EQ(r.height, 400);
  EXPECT_EQ(r.width, 300);
  // The recovery point is armed afresh by every call.
  const Read again = read(whole);
  ASSERT_EQ(again.code, 0) << again.message;
  EXPECT_EQ(again.bytes, image.pixels);
}

TEST_F(PngFileTest, LibraryWarningsGoToTheLogOnlyWhenItIsSwitchedOn) {
  // A text chunk whose checksum is wrong: libpng drops it with a warning and
  // reads the image.
  std::vector<uint8_t> png = makePng(3, 2, 8, 0, {0, 1, 2, 3, 0, 4, 5, 6});
  std::vector<uint8_t> text;
  appendChunk(text, "tEXt", {'k', 0, 'v'});
  // Flipping the last CRC byte makes the checksum wrong.
  text.back() ^= 0xFF;
  // Offset 33 is just after the signature and the IHDR chunk.
  png.insert(png.begin() + 33, text.begin(), text.end());  // after the signature and the header chunk
  const std::string file = folder.file("warns.png");
  writeBytes(file, png);

  // An empty configuration turns logging off, so nothing may reach stderr.
  ASSERT_TRUE(base::setLogConfiguration(""));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(read(file).code, 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "quiet by default";

  // The "w+b" mode lets the same stream be read back after rewind.
  std::FILE* log = std::fopen(folder.file("log.txt").c_str(), "w+b");
  ASSERT_NE(log, nullptr);
  base::setLogStream(log);
  ASSERT_TRUE(base::setLogConfiguration("image:warn"));
  ::testing::internal::CaptureStderr();
  const Read r = read(file);
  const std::string err = ::testing::internal::GetCapturedStderr();
  // Logging is reset before the checks, so later tests log as by default and nothing writes to the
  // stream after it is closed.
  base::setLogConfiguration("");
  base::setLogStream(nullptr);
  EXPECT_EQ(r.code, 0) << r.message;
  EXPECT_EQ(r.bytes, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
  // With a log stream set, the warning goes there and not to stderr.
  EXPECT_EQ(err, "");
  std::rewind(log);
  std::string logged;
  for (int c = std::fgetc(log); c != EOF; c = std::fgetc(log)) logged += static_cast<char>(c);
  std::fclose(log);
  EXPECT_NE(logged.find("image warn"), std::string::npos) << logged;
  // Each warning is prefixed with the file name and "libpng: ".
  EXPECT_NE(logged.find(file + ": libpng: "), std::string::npos) << logged;
}

TEST_F(PngFileTest, WriterRefusesBadArgumentsAndAFailedWriteLeavesNothing) {
  const uint8_t pixel = 9;
  writePngFile(folder.file("a.png").c_str(), nullptr, 1, 1);
  EXPECT_EQ(base::currentError(), base::kBadArgument);
  base::clearError();
  // A width of 16385 is above the limit.
  writePngFile(folder.file("a.png").c_str(), &pixel, 1, 16385);
  EXPECT_EQ(base::currentError(), base::kImageTooLarge);
  base::clearError();
  // A directory named like the target makes the write itself fail, which gives kWriteFile rather
  // than kOpenFile.
  std::filesystem::create_directory(folder.path() / "taken.png");
  writePngFile(folder.file("taken.png").c_str(), &pixel, 1, 1);
  EXPECT_EQ(base::currentError(), base::kWriteFile);
  base::clearError();
  // A missing parent folder makes the open fail, which gives kOpenFile.
  writePngFile(folder.file("missing/a.png").c_str(), &pixel, 1, 1);
  EXPECT_EQ(base::currentError(), base::kOpenFile);
  // Only the directory made above remains, so no refused write left a file.
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"taken.png"});
}

// Each call has its own recovery point and no other shared state, so calls on
// two threads run side by side (the error registry stays untouched on success).
TEST_F(PngFileTest, CallsOnTwoThreadsDoNotInterfere) {
  const GreyImage a = sim::fingertipRings(60, 50);
  const GreyImage b = sim::fingertipRings(50, 60);
  // Each thread writes and reads back its own file five times, and stops at the first mismatch.
  auto work = [this](const GreyImage& image, const std::string& name, bool* ok) {
    *ok = true;
    for (int i = 0; i < 5 && *ok; ++i) {
      writePngFile(folder.file(name).c_str(), image.pixels.data(), image.rows, image.cols);
      uint8_t* pixels = nullptr;
      int32_t rows = 0;
      int32_t cols = 0;
      readPngFile(folder.file(name).c_str(), &pixels, &rows, &cols);
      *ok = pixels != nullptr && rows == image.rows && cols == image.cols &&
            std::equal(image.pixels.begin(), image.pixels.end(), pixels);
      std::free(pixels);
    }
  };
  bool okA = false;
  bool okB = false;
  // std::cref passes the image by reference, so the thread does not copy it.
  std::thread ta(work, std::cref(a), "a.png", &okA);
  std::thread tb(work, std::cref(b), "b.png", &okB);
  ta.join();
  tb.join();
  EXPECT_TRUE(okA);
  EXPECT_TRUE(okB);
  // Successful calls never touch the registry, so it stays clear even with two threads.
  EXPECT_EQ(base::currentError(), 0);
}

}  // namespace
}  // namespace ridgekit::imagefile
