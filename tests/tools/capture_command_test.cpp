/*
 * Runs the tool's capture and capture-eval commands against the simulated reader through runTool,
 * judging each run by its exit status and printed text. A good capture must write a 300 by 400
 * grey image and print both its score and its path. Bad options, and a capture that never reaches
 * its quality, must exit nonzero with one line prefixed by the command name and write no file.
 * capture-eval must report its class counts and error measures for one finger of each class, and
 * refuse out-of-range values and stray arguments.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "imagefile/image_file.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

namespace {

using ridgekit::testsupport::runTool;

TEST(CaptureCommand, CapturesWritesAndScoresFromTheSimulatedReader) {
  ridgekit::testsupport::TempFolder folder;
  const std::string path = folder.file("finger.png");
  int status = -1;
  // The three-second limit gives the simulated reader time to deliver a frame; --score adds the
  // "score " line checked below.
  const std::string out = runTool("capture --sim --timeout 3000 --score --out " + path, &status);
  ASSERT_EQ(status, 0) << out;
  ridgekit::imagefile::GreyImage image;
  ASSERT_TRUE(ridgekit::imagefile::loadGreyImage(path, image));
  EXPECT_EQ(image.cols, 300);
  EXPECT_EQ(image.rows, 400);
  EXPECT_NE(out.find("score "), std::string::npos) << out;
  EXPECT_NE(out.find(path), std::string::npos) << out;
}

TEST(CaptureCommand, BadOptionsAndAFailedCaptureExitWithOneLineAndNoFile) {
  ridgekit::testsupport::TempFolder folder;
  const std::string path = folder.file("none.png");
  // Each set of options is one the tool must refuse, and the refusal must name the command.
  for (const char* options : {"--timeout 0", "--timeout -5", "--quality 101", "--quality -1", "--reader 10"}) {
    int status = -1;
    const std::string out = runTool(std::string("capture --sim ") + options + " --out " + path, &status);
    EXPECT_NE(status, 0) << options;
    EXPECT_NE(out.find("capture: "), std::string::npos) << options << ": " << out;
  }
  // No frame reaches quality 100 within a short time limit: status 54, nothing written.
  int status = -1;
  const std::string out = runTool("capture --sim --timeout 600 --quality 100 --out " + path, &status);
  EXPECT_NE(status, 0);
  EXPECT_NE(out.find("status 54"), std::string::npos) << out;
  // The same path serves every run above, so its absence also shows that none of the refused runs
  // wrote it.
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace

namespace {

using ridgekit::testsupport::runTool;

// The empty folder name is written "" because the tool runs through the platform's
// shell, and only that form is an empty argument for both a POSIX shell and cmd.exe.
TEST(CaptureEvalCommand, MeasuresOneFingerOfEachClassAndRefusesBadOptions) {
  int status = -1;
  const std::string out = runTool("capture-eval --sim --count 1 --seed 3 --timeout 2000", &status);
  ASSERT_EQ(status, 0) << out;
  // With --count 1 the summary must read one live and one artificial finger, followed by the error
  // rates.
  for (const char* line : {"1 live and 1 artificial fingers", "APCER glossy", "BPCER", "ACE"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line << " in: " << out;
  }
  // The first entry runs capture-eval with no options at all, which must also be refused.
  for (const char* options : {"", "--sim --count 0", "--sim --count 5001", "--sim --seed -1", "--sim --quality 101",
                              "--sim --save \"\"", "--sim extra"}) {
    const std::string failed = runTool(std::string("capture-eval ") + options, &status);
    EXPECT_NE(status, 0) << options;
    EXPECT_NE(failed.find("capture-eval: "), std::string::npos) << options << ": " << failed;
  }
}

}  // namespace
