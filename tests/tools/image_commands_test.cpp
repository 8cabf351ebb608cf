// The `convert` and `info` commands, run as a user would run them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/error_registry.h"
#include "imagefile/image_file.h"
#include "sim/ridge_pattern.h"
#include "support/temp_folder.h"
#include "tests/support/tool_runner.h"

namespace ridgekit::tools {
namespace {

namespace fs = std::filesystem;

// Collects what one run of the tool gave back: its exit code and everything it wrote to standard
// output and standard error.
struct ToolRun {
  int exitCode;
  std::string out;
  std::string err;
};

class ImageCommandsTest : public testsupport::ToolTest {
 protected:
  // Wraps the fixture's run so that both streams are always captured; the exit code starts at -1
  // and is overwritten by the value the tool returns.
  ToolRun run(const std::string& arguments) {
    ToolRun r{-1, {}, {}};
    r.exitCode = ToolTest::run(arguments, &r.out, &r.err);
    return r;
  }
  // True only for a non-empty string whose first newline is its last character: "bad\n" passes,
  // while "a\nb\n" fails because the first newline sits at 1, not 3, and "a" fails because find
  // gives npos.
  static bool oneLine(const std::string& s) { return !s.empty() && s.find('\n') == s.size() - 1; }
};

TEST_F(ImageCommandsTest, ConvertThereAndBackGivesTheSamePixels) {
  // The first argument is the row count: 400 rows and 300 columns, which is why info below reports
  // width 300 and height 400.
  const imagefile::GreyImage image = sim::fingertipRings(400, 300);
  ASSERT_TRUE(imagefile::saveGreyImage(folder.file("a.bmp"), image));
  // A BMP to PNG to BMP round trip must leave every grey value unchanged, so neither conversion
  // may lose or rescale pixels.
  const ToolRun toPng = run("convert " + quoted(folder.file("a.bmp")) + " " + quoted(folder.file("b.png")));
  ASSERT_EQ(toPng.exitCode, 0) << toPng.err;
  const ToolRun toBmp = run("convert " + quoted(folder.file("b.png")) + " " + quoted(folder.file("c.bmp")));
  ASSERT_EQ(toBmp.exitCode, 0) << toBmp.err;
  imagefile::GreyImage back;
  ASSERT_TRUE(imagefile::loadGreyImage(folder.file("c.bmp"), back));
  EXPECT_EQ(back.pixels, image.pixels);

  const ToolRun info = run("info " + quoted(folder.file("b.png")));
  ASSERT_EQ(info.exitCode, 0) << info.err;
  // The labels are padded so that their values line up, hence the two spaces after width and
  // depth.
  EXPECT_NE(info.out.find("width  300\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("height 400\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("depth  8\n"), std::string::npos) << info.out;
}

TEST_F(ImageCommandsTest, FailuresExitOneWithOneLineNamingTheFile) {
  const imagefile::GreyImage image = sim::fingertipRings(40, 30);
  ASSERT_TRUE(imagefile::saveGreyImage(folder.file("whole.bmp"), image));
  auto bytes = testsupport::readBytes(folder.file("whole.bmp"));
  // Keeping the first half of a valid BMP gives a file whose header is readable but whose pixel
  // data ends early.
  bytes.resize(bytes.size() / 2);
  testsupport::writeBytes(folder.file("truncated.bmp"), bytes);
  // A PNG name over plain text, so the extension alone must not make the file acceptable.
  testsupport::writeBytes(folder.file("notes.png"), {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'});

  // Each case pairs the arguments with the path its error line must contain; absent.bmp and
  // picture.gif are never written, and for the TIFF case it is the output path that must be named.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"info " + quoted(folder.file("truncated.bmp")), folder.file("truncated.bmp")},
      {"info " + quoted(folder.file("notes.png")), folder.file("notes.png")},
      {"info " + quoted(folder.file("absent.bmp")), folder.file("absent.bmp")},
      {"info " + quoted(folder.file("picture.gif")), folder.file("picture.gif")},
      {"convert " + quoted(folder.file("notes.png")) + " " + quoted(folder.file("out.bmp")), folder.file("notes.png")},
      {"convert " + quoted(folder.file("whole.bmp")) + " " + quoted(folder.file("out.tiff")), folder.file("out.tiff")},
  };
  for (const auto& [arguments, named] : cases) {
    SCOPED_TRACE(arguments);
    const ToolRun r = run(arguments);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(oneLine(r.err)) << r.err;
    EXPECT_NE(r.err.find(named), std::string::npos) << r.err;
    // A failing command writes nothing to standard output.
    EXPECT_EQ(r.out, "");
  }
  // The failed conversion of notes.png must leave no partial out.bmp behind.
  EXPECT_FALSE(fs::exists(folder.file("out.bmp")));
}

TEST_F(ImageCommandsTest, InfoReadsOnlyTheHeaderAndScoreRefusesABadSizeBeforeDecoding) {
  // A PNG of 40 x 30 whose image data is cut away right after its header.
  ASSERT_TRUE(imagefile::saveGreyImage(folder.file("whole.png"), sim::fingertipRings(40, 30)));
  auto bytes = testsupport::readBytes(folder.file("whole.png"));
  // Keeps only the first 45 bytes of the valid PNG.
  bytes.resize(33 + 12);
  testsupport::writeBytes(folder.file("header-only.png"), bytes);
  const ToolRun info = run("info " + quoted(folder.file("header-only.png")));
  EXPECT_EQ(info.exitCode, 0) << info.err;
  // Saved from fingertipRings(40, 30), so 30 columns and 40 rows.
  EXPECT_NE(info.out.find("width  30\nheight 40\n"), std::string::npos) << info.out;
  // Far too small for the bundled model: refused from the header, so the
  // missing image data is never reached.
  const ToolRun score = run("score " + quoted(folder.file("header-only.png")));
  EXPECT_EQ(score.exitCode, 1);
  EXPECT_TRUE(oneLine(score.err)) << score.err;
  EXPECT_NE(score.err.find("too few for the model's size limits"), std::string::npos) << score.err;
  // The absence of the truncation message shows that the size check refused the image before any
  // pixel data was read.
  EXPECT_EQ(score.err.find("ends early"), std::string::npos) << score.err;
}

// Usage mistakes exit 1, while --help exits 0 and prints its usage text on standard output.
TEST_F(ImageCommandsTest, UsageMistakesAndHelp) {
  EXPECT_EQ(run("convert only-one.bmp").exitCode, 1);
  EXPECT_EQ(run("info").exitCode, 1);
  EXPECT_EQ(run("info --bogus x.bmp").exitCode, 1);
  const ToolRun help = run("info --help");
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("usage: ridgekit info FILE"), std::string::npos);
  EXPECT_EQ(run("convert --help").exitCode, 0);
}

}  // namespace
}  // namespace ridgekit::tools
