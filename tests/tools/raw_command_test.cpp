/*
 * Runs the raw command against a simulated reader and checks the three images it writes under the
 * given prefix: the raw frame, its grey version and the corrected print. A second test checks that
 * bad or missing options fail with exactly one line of output. runTool returns the tool's output
 * text and sets the exit status through its pointer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "base/error_registry.h"
#include "imagefile/image_file.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

namespace {

using ridgekit::testsupport::runTool;

TEST(RawCommand, WritesTheRawFrameAndItsCorrectedImage) {
  ridgekit::testsupport::TempFolder folder;
  const std::string prefix = folder.file("frame");
  int status = -1;
  // The prefix becomes prefix-raw.png, prefix-grey.png and prefix-corrected.png.
  const std::string out = runTool("raw --sim --reader 1 --finger 7 --rotation 10 --out " + prefix, &status);
  ASSERT_EQ(status, 0) << out;
  ridgekit::imagefile::GreyImage raw, grey, corrected;
  ASSERT_TRUE(ridgekit::imagefile::loadGreyImage(prefix + "-raw.png", raw));
  ASSERT_TRUE(ridgekit::imagefile::loadGreyImage(prefix + "-grey.png", grey));
  ASSERT_TRUE(ridgekit::imagefile::loadGreyImage(prefix + "-corrected.png", corrected));
  EXPECT_EQ(raw.cols, 1280);  // reader 1 has the smaller window
  EXPECT_EQ(raw.rows, 960);
  EXPECT_EQ(grey.cols, 1280);
  // The corrected print is 300 columns by 400 rows, whatever the size of the reader's window.
  EXPECT_EQ(corrected.cols, 300);
  EXPECT_EQ(corrected.rows, 400);
  // A finger lies on the glass: the corrected image has dark ridges and bright valleys.
  int dark = 0, bright = 0;
  // Of the 120000 corrected pixels, more than 5000 must be darker than 110 and more than 5000
  // brighter than 190.
  for (uint8_t v : corrected.pixels) {
    dark += v < 110 ? 1 : 0;
    bright += v > 190 ? 1 : 0;
  }
  EXPECT_GT(dark, 5000);
  EXPECT_GT(bright, 5000);
  ridgekit::base::clearError();
}

TEST(RawCommand, RejectsBadOptionsWithOneLine) {
  // Cases: reader 10, --out without --sim, --sim without --out, and a gain of 0; each one must
  // fail and print a single line.
  for (const char* args : {"raw --sim --reader 10 --out x", "raw --out x", "raw --sim", "raw --sim --out x --gain 0"}) {
    int status = -1;
    const std::string out = runTool(args, &status);
    EXPECT_NE(status, 0) << args;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << args << ": " << out;
  }
}

}  // namespace
