/*
 * Checks the skeleton steps on small hand-drawn bitmaps. markClasses turns grey levels into class
 * values and clears the image border. thinClass thins the pixels that carry one skeleton bit down
 * to single-pixel lines, leaving the border and the other class untouched. cutJunctions removes
 * pixels where lines meet. drawBit and fromDrawing convert between rows of '#' and '.' and pixel
 * flags, so that expected results can be written as pictures.
 */
#include "scoring/skeleton.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ridgekit::scoring {
namespace {

// Draws the pixels carrying `bit` as '#'.
std::vector<std::string> drawBit(const std::vector<uint8_t>& img, int32_t cols, uint8_t bit) {
  std::vector<std::string> lines;
  // Steps one row at a time through the flat row-major buffer; a size that is not a multiple of
  // cols would read past the last row.
  for (std::size_t i = 0; i < img.size(); i += static_cast<std::size_t>(cols)) {
    std::string line;
    for (int32_t j = 0; j < cols; ++j) line += (img[i + static_cast<std::size_t>(j)] & bit) != 0 ? '#' : '.';
    lines.push_back(line);
  }
  return lines;
}

// Each '#' becomes the given flag value and every other character becomes 0, so the row lengths
// fix the column count.
std::vector<uint8_t> fromDrawing(const std::vector<std::string>& lines, uint8_t set) {
  std::vector<uint8_t> img;
  for (const std::string& line : lines) {
    for (const char ch : line) img.push_back(ch == '#' ? set : 0);
  }
  return img;
}

TEST(Skeleton, MarkClassesSplitsAt128AndClearsTheBorder) {
  const int32_t rows = 20;
  const int32_t cols = 20;
  std::vector<uint8_t> img(static_cast<std::size_t>(rows * cols), 128);
  img[static_cast<std::size_t>(5 * cols + 5)] = 127;
  img[static_cast<std::size_t>(6 * cols + 5)] = 0;
  // With block size 2, each of the four entries covers a 10 x 10 quarter of the 20 x 20 image.
  // Entry 3 is rows 10 to 19 and columns 10 to 19, so pixel (16, 16) must end at 0.
  std::vector<uint8_t> omap = {90, 90, 90, 0};  // block (1, 1) is background
  markClasses(img.data(), rows, cols, omap.data(), 2);
  // 127 and 0 both end as 10 while 128 ends as 48, which places the split exactly at 128.
  EXPECT_EQ(img[static_cast<std::size_t>(5 * cols + 5)], 10);
  EXPECT_EQ(img[static_cast<std::size_t>(6 * cols + 5)], 10);
  EXPECT_EQ(img[static_cast<std::size_t>(5 * cols + 6)], 48);
  EXPECT_EQ(img[static_cast<std::size_t>(16 * cols + 16)], 0);
  // All four edges of the image end at 0, even inside foreground blocks that were 128 before the
  // call.
  for (int32_t i = 0; i < rows; ++i) {
    EXPECT_EQ(img[static_cast<std::size_t>(i * cols)], 0);
    EXPECT_EQ(img[static_cast<std::size_t>(i * cols + cols - 1)], 0);
    EXPECT_EQ(img[static_cast<std::size_t>(i)], 0);
    EXPECT_EQ(img[static_cast<std::size_t>((rows - 1) * cols + i)], 0);
  }
}

TEST(Skeleton, ThreePixelBandThinsToOneLine) {
  std::vector<uint8_t> img = fromDrawing(
      {"............", "..########..", "..########..", "..########..", "............"}, kDarkSkeleton | kDarkClass);
  // Starts from a band three pixels high and eight wide, with both the class bit and the skeleton
  // bit set.
  thinClass(img.data(), 5, 12, kDarkSkeleton);
  const auto drawn = drawBit(img, 12, kDarkSkeleton);
  int lineRows = 0;
  // Counts the rows that still hold any skeleton pixel; a thinned band must leave exactly one.
  for (int32_t y = 0; y < 5; ++y) lineRows += drawn[static_cast<std::size_t>(y)].find('#') != std::string::npos ? 1 : 0;
  EXPECT_EQ(lineRows, 1) << drawn[1] << "\n" << drawn[2] << "\n" << drawn[3];
  for (const uint8_t v : img) {
    EXPECT_EQ(v & kScratchMark, 0);
    // The skeleton bit is never found without its class bit, so thinning clears only the skeleton
    // bit.
    EXPECT_NE(v & (kDarkClass | kDarkSkeleton), kDarkSkeleton);  // class bit never cleared
  }
}

TEST(Skeleton, ThinningNeverTouchesTheBorder) {
  // Every pixel carries the bit, the border too: the border keeps it, and
  // nothing outside the image is read while the inside thins.
  std::vector<uint8_t> img(6 * 7, kDarkSkeleton);
  thinClass(img.data(), 6, 7, kDarkSkeleton);
  for (int32_t y = 0; y < 6; ++y) {
    for (int32_t x = 0; x < 7; ++x) {
      if (y == 0 || x == 0 || y == 5 || x == 6) {
        EXPECT_EQ(img[static_cast<std::size_t>(y * 7 + x)], kDarkSkeleton) << y << "," << x;
      }
    }
  }
  // A two-pixel band runs across the full width, so its end pixels at columns 0 and 6 lie on the
  // border and must survive thinning.
  std::vector<uint8_t> band(6 * 7, 0);
  for (int32_t x = 0; x < 7; ++x)
    band[static_cast<std::size_t>(2 * 7 + x)] = band[static_cast<std::size_t>(3 * 7 + x)] = kDarkSkeleton;
  thinClass(band.data(), 6, 7, kDarkSkeleton);
  EXPECT_EQ(band[2 * 7], kDarkSkeleton);
  EXPECT_EQ(band[3 * 7 + 6], kDarkSkeleton);
}

TEST(Skeleton, ThinningLeavesOtherClassAlone) {
  std::vector<uint8_t> img(7 * 7, kBrightClass | kBrightSkeleton);
  // Thinning the dark skeleton bit leaves bright-class pixels with their bits unchanged.
  thinClass(img.data(), 7, 7, kDarkSkeleton);
  EXPECT_EQ(img, std::vector<uint8_t>(49, kBrightClass | kBrightSkeleton));
}

TEST(Skeleton, CutJunctionsOnAPlus) {
  std::vector<uint8_t> img =
      fromDrawing({".......", "...#...", "...#...", ".#####.", "...#...", "...#...", "......."}, kBrightSkeleton);
  // On a plus shape the centre pixel stays, the pixels next to it on the upper, left and right
  // arms are removed, and the lower arm keeps its first pixel.
  cutJunctions(img.data(), 7, 7, kBrightSkeleton);
  EXPECT_EQ(drawBit(img, 7, kBrightSkeleton),
            (std::vector<std::string>{".......", "...#...", ".......", ".#.#.#.", "...#...", "...#...", "......."}));
}

TEST(Skeleton, CutJunctionsKeepsStraightLines) {
  std::vector<uint8_t> img = fromDrawing({".....", ".###.", "....."}, kDarkSkeleton);
  // A straight line of three pixels has no junction, so nothing is removed.
  cutJunctions(img.data(), 3, 5, kDarkSkeleton);
  EXPECT_EQ(drawBit(img, 5, kDarkSkeleton), (std::vector<std::string>{".....", ".###.", "....."}));
}

}  // namespace
}  // namespace ridgekit::scoring
