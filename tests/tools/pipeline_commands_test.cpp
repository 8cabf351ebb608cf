// The `features` and `enhance` commands, run as a user would run them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/error_registry.h"
#include "imagefile/image_file.h"
#include "sim/ridge_pattern.h"
#include "tests/support/tool_runner.h"

namespace ridgekit::tools {
namespace {

namespace fs = std::filesystem;

// Writes two rendered ridge patterns into the test folder before each test; the BMP's name holds a
// comma so that CSV quoting can be checked.
class PipelineCommandsTest : public testsupport::ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    // The base SetUp may skip the test, and in that case no images are written.
    if (IsSkipped()) return;
    base::clearError();
    // An ellipse centred at row 60, column 50, with half axes of 55 and 45, leaves a margin of 5
    // pixels on every side of the 120 by 100 image: 60 - 55 = 5, 120 - 115 = 5, 50 - 45 = 5 and
    // 100 - 95 = 5.
    sim::RidgePattern p;
    p.rows = 120;
    p.cols = 100;
    p.ellipseRow = 60;
    p.ellipseCol = 50;
    p.halfRows = 55;
    p.halfCols = 45;
    ASSERT_TRUE(imagefile::saveGreyImage(folder.file("a.png"), p.render()));
    // The second image differs only in its angle.
    p.angle = 100;
    ASSERT_TRUE(imagefile::saveGreyImage(folder.file("b,1.bmp"), p.render()));
  }
};

TEST_F(PipelineCommandsTest, FeaturesPrintsAHeaderAndOneRowPerImage) {
  std::string out;
  std::string err;
  ASSERT_EQ(run("features " + quoted(folder.file("a.png")) + " " + quoted(folder.file("b,1.bmp")), &out, &err), 0)
      << err;
  const auto rows = lines(out);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].substr(0, 11), "file,f0,f1,");
  for (const std::string& row : rows) {
    std::size_t commas = 0;
    for (const char ch : row) commas += ch == ',' ? 1 : 0;
    // 254 commas give 255 fields, the file name and f0 to f253; the row for "b,1.bmp" counts one
    // more because of the comma inside its quoted name.
    EXPECT_EQ(commas, row == rows[2] ? 255u : 254u) << row;  // the quoted name holds one more comma
  }
  EXPECT_EQ(rows[1].rfind(folder.file("a.png") + ",", 0), 0u);
  // The name that contains a comma is wrapped in double quotes.
  EXPECT_EQ(rows[2].rfind("\"" + folder.file("b,1.bmp") + "\",", 0), 0u);
}

TEST_F(PipelineCommandsTest, FeaturesCsvIsWrittenWholeOrNotAtAll) {
  const std::string csv = folder.file("f.csv");
  ASSERT_EQ(run("features " + quoted(folder.file("a.png")) + " --csv " + quoted(csv)), 0);
  EXPECT_EQ(lines(text(csv)).size(), 2u);
  std::string err;
  // Exit code 2 marks a run in which some images were read and others could not be.
  EXPECT_EQ(run("features " + quoted(folder.file("a.png")) + " " + quoted(folder.file("missing.png")) + " --csv " +
                    quoted(csv),
                nullptr, &err),
            2);
  // Progress shows only on a terminal, so a log holds the failure alone, naming the file.
  ASSERT_EQ(lines(err).size(), 1u) << err;
  EXPECT_NE(lines(err).back().find("missing.png"), std::string::npos) << err;
  EXPECT_EQ(lines(err).back().rfind("ridgekit: features: ", 0), 0u) << err;
  // The table is replaced whole, with the rows of the images that could be read.
  const auto rows = lines(text(csv));
  // The table holds the header and the row for a.png only, and nothing from the earlier run is
  // kept.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].rfind(folder.file("a.png") + ",", 0), 0u);
}

TEST_F(PipelineCommandsTest, EnhanceWritesEveryView) {
  std::string out;
  std::string err;
  // The nested directory does not exist beforehand, so enhance has to create it.
  const std::string dir = folder.file("views/deeper");
  ASSERT_EQ(run("enhance " + quoted(folder.file("a.png")) + " --out " + quoted(dir), &out, &err), 0) << err;
  // Each of the six views must load and match the 120 by 100 input, and standard output gets one
  // line per view.
  for (const char* view : {"foreground", "orientation", "quality", "first-stage", "oriented", "skeletons"}) {
    imagefile::GreyImage img;
    const std::string file = dir + "/a-" + view + ".png";
    ASSERT_TRUE(imagefile::loadGreyImage(file, img)) << file;
    EXPECT_EQ(img.rows, 120);
    EXPECT_EQ(img.cols, 100);
  }
  EXPECT_EQ(lines(out).size(), 6u);
  // Without --out the command exits 1, and its error message names the missing option.
  EXPECT_EQ(run("enhance " + quoted(folder.file("a.png")), nullptr, &err), 1);
  EXPECT_NE(err.find("--out"), std::string::npos);
}

TEST_F(PipelineCommandsTest, FitFilterPrintsATableAndItsError) {
  std::string out;
  std::string err;
  ASSERT_EQ(run("fit-filter --images 4 --source patterns", &out, &err), 0) << err;
  EXPECT_NE(out.find("inline constexpr FirstStageCoefficients kFirstStage = {"), std::string::npos) << out;
  // Checks for a row of sixteen 64s in the printed table.
  EXPECT_NE(out.find("{64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64}"), std::string::npos) << out;
  EXPECT_NE(out.find("rms error"), std::string::npos) << out;
  // An unknown --source value is refused, and the error message names the option.
  EXPECT_EQ(run("fit-filter --source elsewhere", nullptr, &err), 1);
  EXPECT_NE(err.find("--source"), std::string::npos) << err;
}

}  // namespace
}  // namespace ridgekit::tools
