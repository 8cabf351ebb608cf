// Every file of the two public conformance suites through readImageFile:
// 8-bit grey and palette PNGs and 8-bit uncompressed single-plane BMPs read
// (palette indices as they are), everything else is refused with its code and
// a message, and nothing crashes or reads out of bounds (run under ASan).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "base/error_registry.h"
#include "ridgekit/imagefile.h"

namespace ridgekit::imagefile {
namespace {

namespace fs = std::filesystem;
using base::ErrorCode;

struct Outcome {
  int32_t code = -1;
  int32_t rows = -1;
  int32_t columns = -1;
  std::vector<uint8_t> pixels;
  std::string message;
};

Outcome readThrough(const fs::path& file) {
  Outcome o;
  uint8_t* pixels = nullptr;
  readImageFile(file.string().c_str(), &pixels, &o.rows, &o.columns);
  o.code = base::currentError();
  o.message = base::takeErrorMessage();
  if (o.code == 0) {
    o.pixels.assign(pixels, pixels + static_cast<std::size_t>(o.rows) * static_cast<std::size_t>(o.columns));
    releaseImageBuffer(pixels);
  }
  return o;
}

// The message the registry formats for `code` with one argument.
template <typename Arg>
std::string messageOf(int32_t code, const Arg& arg) {
  base::raiseError(code, arg);
  return base::takeErrorMessage();
}

fs::path suiteRoot() { return fs::path(RIDGEKIT_TESTDATA_DIR); }

#define SKIP_WITHOUT_SUITE(folder)                                                         \
  if (!fs::is_directory(suiteRoot() / (folder))) {                                         \
    GTEST_SKIP() << "conformance suite not found at " << (suiteRoot() / (folder)).string() \
                 << " (configure with -DRIDGEKIT_TESTDATA_DIR=... to run it)";             \
  }

class ConformanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base::clearError();
    // libpng's default warning handler prints to stderr for some ancillary chunks.
    testing::internal::CaptureStderr();
  }
  void TearDown() override {
    testing::internal::GetCapturedStderr();
    base::clearError();
  }
};

// ---------------------------------------------------------------- BMP Suite

struct BmpExpectation {
  const char* file;  // relative to bmpsuite/
  int32_t code;
  int32_t columns = 0;  // when read
  int32_t rows = 0;
};

// Depth, compression and planes are checked in that order, so most refused
// files report their depth (code 15) first.
const BmpExpectation kBmpSuite[] = {
    {"b/badbitcount.bmp", 15},
    {"b/badbitssize.bmp", 15},
    {"b/baddens1.bmp", 15},
    {"b/baddens2.bmp", 15},
    {"b/badfilesize.bmp", 15},
    {"b/badheadersize.bmp", 15},
    {"b/badpalettesize.bmp", 0, 127, 64},  // the palette is never read
    {"b/badplanes.bmp", 15},
    {"b/badrle.bmp", 18},
    {"b/badrle4.bmp", 15},
    {"b/badrle4bis.bmp", 15},
    {"b/badrle4ter.bmp", 15},
    {"b/badrlebis.bmp", 18},
    {"b/badrleter.bmp", 18},
    {"b/badwidth.bmp", 15},
    {"b/pal8badindex.bmp", 0, 127, 64},  // indices are taken as they are
    {"b/reallybig.bmp", 15},
    {"b/rgb16-880.bmp", 15},
    {"b/rletopdown.bmp", 18},
    {"b/shortfile.bmp", 15},
    {"g/pal1.bmp", 15},
    {"g/pal1bg.bmp", 15},
    {"g/pal1wb.bmp", 15},
    {"g/pal4.bmp", 15},
    {"g/pal4gs.bmp", 15},
    {"g/pal4rle.bmp", 15},
    {"g/pal8-0.bmp", 0, 127, 64},
    {"g/pal8.bmp", 0, 127, 64},
    {"g/pal8gs.bmp", 0, 127, 64},
    {"g/pal8nonsquare.bmp", 0, 127, 32},
    {"g/pal8os2.bmp", 15},  // OS/2 12-byte header: the fields read at their 40-byte places give depth 0
    {"g/pal8rle.bmp", 18},
    {"g/pal8topdown.bmp", 0, 127, 64},
    {"g/pal8v4.bmp", 0, 127, 64},
    {"g/pal8v5.bmp", 0, 127, 64},
    {"g/pal8w124.bmp", 0, 124, 61},
    {"g/pal8w125.bmp", 0, 125, 62},
    {"g/pal8w126.bmp", 0, 126, 63},
    {"g/rgb16-565.bmp", 15},
    {"g/rgb16-565pal.bmp", 15},
    {"g/rgb16.bmp", 15},
    {"g/rgb16bfdef.bmp", 15},
    {"g/rgb24.bmp", 15},
    {"g/rgb24pal.bmp", 15},
    {"g/rgb32.bmp", 15},
    {"g/rgb32bf.bmp", 15},
    {"g/rgb32bfdef.bmp", 15},
    {"q/pal1huffmsb.bmp", 15},
    {"q/pal1p1.bmp", 15},
    {"q/pal2.bmp", 15},
    {"q/pal2color.bmp", 15},
    {"q/pal4rlecut.bmp", 15},
    {"q/pal4rletrns.bmp", 15},
    {"q/pal8offs.bmp", 0, 127, 64},
    {"q/pal8os2-hs.bmp", 15},
    {"q/pal8os2-sz.bmp", 15},
    {"q/pal8os2sp.bmp", 15},
    {"q/pal8os2v2-16.bmp", 0, 127, 64},  // 16-byte header: the pixels are found through the data offset
    {"q/pal8os2v2-40sz.bmp", 0, 127, 64},
    {"q/pal8os2v2-sz.bmp", 0, 127, 64},
    {"q/pal8os2v2.bmp", 0, 127, 64},
    {"q/pal8oversizepal.bmp", 0, 127, 64},
    {"q/pal8rlecut.bmp", 18},
    {"q/pal8rletrns.bmp", 18},
    {"q/rgb16-231.bmp", 15},
    {"q/rgb16-3103.bmp", 15},
    {"q/rgb16faketrns.bmp", 15},
    {"q/rgb24jpeg.bmp", 15},
    {"q/rgb24largepal.bmp", 15},
    {"q/rgb24lprof.bmp", 15},
    {"q/rgb24png.bmp", 15},
    {"q/rgb24rle24.bmp", 15},
    {"q/rgb32-111110.bmp", 15},
    {"q/rgb32-7187.bmp", 15},
    {"q/rgb32-xbgr.bmp", 15},
    {"q/rgb32fakealpha.bmp", 15},
    {"q/rgb32h52.bmp", 15},
    {"q/rgba16-1924.bmp", 15},
    {"q/rgba16-4444.bmp", 15},
    {"q/rgba16-5551.bmp", 15},
    {"q/rgba32-1.bmp", 15},
    {"q/rgba32-1010102.bmp", 15},
    {"q/rgba32-2.bmp", 15},
    {"q/rgba32-61754.bmp", 15},
    {"q/rgba32-81284.bmp", 15},
    {"q/rgba32abf.bmp", 15},
    {"q/rgba32h56.bmp", 15},
    {"q/rgba64.bmp", 15},
    {"x/ba-bm.bmp", 14},  // an OS/2 bitmap array, not a bitmap
};

// Files that hold the same index bytes in different layouts (bottom-up and
// top-down rows, other header versions, other data offsets) read alike.
const std::pair<const char*, const char*> kBmpTwins[] = {
    {"g/pal8topdown.bmp", "g/pal8.bmp"},     {"g/pal8v4.bmp", "g/pal8.bmp"},         {"g/pal8v5.bmp", "g/pal8.bmp"},
    {"g/pal8-0.bmp", "g/pal8.bmp"},          {"q/pal8offs.bmp", "g/pal8.bmp"},       {"q/pal8os2v2.bmp", "g/pal8.bmp"},
    {"q/pal8oversizepal.bmp", "g/pal8.bmp"}, {"b/badpalettesize.bmp", "g/pal8.bmp"},
};

TEST_F(ConformanceTest, EveryBmpSuiteFileReadsOrIsRefusedAsExpected) {
  SKIP_WITHOUT_SUITE("bmpsuite");
  const fs::path root = suiteRoot() / "bmpsuite";
  std::map<std::string, const BmpExpectation*> table;
  for (const BmpExpectation& e : kBmpSuite) table[e.file] = &e;

  std::size_t seen = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.path().extension() != ".bmp") continue;
    const std::string name = entry.path().lexically_relative(root).generic_string();
    SCOPED_TRACE(name);
    const auto it = table.find(name);
    ASSERT_NE(it, table.end()) << "no expectation for this suite file";
    const BmpExpectation& e = *it->second;
    const Outcome o = readThrough(entry.path());
    ++seen;
    EXPECT_EQ(o.code, e.code) << o.message;
    if (e.code == 0) {
      EXPECT_EQ(o.columns, e.columns);
      EXPECT_EQ(o.rows, e.rows);
      EXPECT_EQ(o.pixels.size(), static_cast<std::size_t>(e.columns) * static_cast<std::size_t>(e.rows));
    } else {
      EXPECT_FALSE(o.message.empty());
      if (e.code == base::kBmpCompressed) {
        EXPECT_NE(o.message.find(entry.path().string()), std::string::npos);
      }
    }
  }
  EXPECT_EQ(seen, std::size(kBmpSuite)) << "every table entry names a file of the suite";

  // Orientation, straight from the file's bytes: a bottom-up file stores the
  // top row last, a top-down file first.
  for (const auto& [file, topRowStored] : {std::pair{"g/pal8.bmp", 63}, std::pair{"g/pal8topdown.bmp", 0}}) {
    SCOPED_TRACE(file);
    const Outcome o = readThrough(root / file);
    ASSERT_EQ(o.code, 0);
    std::ifstream in(root / file, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::size_t offset = bytes[10] + (std::size_t{bytes[11]} << 8);
    const std::size_t start = offset + static_cast<std::size_t>(topRowStored) * 128;  // 127 pixels, padded to 128
    ASSERT_LE(start + 127, bytes.size());
    EXPECT_TRUE(
        std::equal(o.pixels.begin(), o.pixels.begin() + 127, bytes.begin() + static_cast<std::ptrdiff_t>(start)));
  }

  for (const auto& [file, twin] : kBmpTwins) {
    SCOPED_TRACE(std::string(file) + " vs " + twin);
    const Outcome a = readThrough(root / file);
    const Outcome b = readThrough(root / twin);
    ASSERT_EQ(a.code, 0);
    ASSERT_EQ(b.code, 0);
    EXPECT_EQ(a.pixels, b.pixels);
  }
}

// ------------------------------------------------------------------ PngSuite

// The 14 deliberately broken files. The others are well formed, and their
// names give colour type and depth: "basn3p08" is colour type 3, depth 8.
struct PngBroken {
  const char* file;
  int32_t code;
};
const PngBroken kBrokenPngs[] = {
    {"xs1n0g01.png", ErrorCode::kImageSignature},  // signature byte 1 changed
    {"xs2n0g01.png", ErrorCode::kImageSignature},
    {"xs4n0g01.png", ErrorCode::kImageSignature},
    {"xs7n0g01.png", ErrorCode::kImageSignature},
    {"xcrn0g04.png", ErrorCode::kImageSignature},  // line ends converted to CR
    {"xlfn0g04.png", ErrorCode::kImageSignature},  // line ends converted to LF
    {"xhdn0g08.png", ErrorCode::kPngLibrary},      // IHDR CRC error
    {"xc1n0g08.png", ErrorCode::kPngLibrary},      // colour type 1
    {"xc9n2c08.png", ErrorCode::kPngLibrary},      // colour type 9
    {"xd0n2c08.png", ErrorCode::kPngLibrary},      // bit depth 0
    {"xd3n2c08.png", ErrorCode::kPngLibrary},      // bit depth 3
    {"xd9n2c08.png", ErrorCode::kPngLibrary},      // bit depth 99
    {"xdtn0g01.png", ErrorCode::kPngLibrary},      // no IDAT chunk
    {"xcsn0g01.png", ErrorCode::kBitDepth},        // IDAT CRC error, but depth 1 is refused first
};

// Interlaced files and files of other chunk layouts read like their plain twins.
const std::pair<const char*, const char*> kPngTwins[] = {
    {"basi0g08.png", "basn0g08.png"}, {"basi3p08.png", "basn3p08.png"}, {"ps1n0g08.png", "basn0g08.png"},
    {"ps2n0g08.png", "basn0g08.png"}, {"ch2n3p08.png", "basn3p08.png"},
};

TEST_F(ConformanceTest, EveryPngSuiteFileReadsOrIsRefusedAsExpected) {
  SKIP_WITHOUT_SUITE("pngsuite");
  const fs::path root = suiteRoot() / "pngsuite";
  std::map<std::string, int32_t> broken;
  for (const PngBroken& b : kBrokenPngs) broken[b.file] = b.code;

  std::size_t seen = 0;
  std::size_t read = 0;
  for (const auto& entry : fs::directory_iterator(root)) {
    if (entry.path().extension() != ".png") continue;
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    const Outcome o = readThrough(entry.path());
    ++seen;
    if (const auto it = broken.find(name); it != broken.end()) {
      EXPECT_EQ(o.code, it->second) << o.message;
      EXPECT_FALSE(o.message.empty());
      continue;
    }
    ASSERT_EQ(name.size(), 12U);
    const int32_t colourType = name[4] - '0';
    const int32_t depth = std::stoi(name.substr(6, 2));
    if (depth != 8) {
      EXPECT_EQ(o.code, base::kBitDepth);
      EXPECT_EQ(o.message, messageOf(base::kBitDepth, depth));
    } else if (colourType != 0 && colourType != 3) {
      EXPECT_EQ(o.code, base::kColourType);
      EXPECT_EQ(o.message, messageOf(base::kColourType, colourType));
    } else {
      ++read;
      EXPECT_EQ(o.code, 0) << o.message;
      EXPECT_EQ(o.pixels.size(), static_cast<std::size_t>(o.rows) * static_cast<std::size_t>(o.columns));
      if (name[0] != 's') {  // all but the odd-size group are 32 x 32
        EXPECT_EQ(o.rows, 32);
        EXPECT_EQ(o.columns, 32);
      }
    }
    if (o.code == base::kBitDepth || o.code == base::kColourType) {
      // The header was read, so the sizes are already out.
      EXPECT_GT(o.rows, 0);
      EXPECT_GT(o.columns, 0);
    }
  }
  EXPECT_EQ(seen, 175U);
  EXPECT_EQ(read, 23U);  // the suite's 8-bit grey and palette files

  for (const auto& [file, twin] : kPngTwins) {
    SCOPED_TRACE(std::string(file) + " vs " + twin);
    const Outcome a = readThrough(root / file);
    const Outcome b = readThrough(root / twin);
    ASSERT_EQ(a.code, 0);
    ASSERT_EQ(b.code, 0);
    EXPECT_EQ(a.pixels, b.pixels);
  }
}

}  // namespace
}  // namespace ridgekit::imagefile
