/*
 * Resampling between resolutions and fitting images to size limits. Synthetic vertical cosine
 * ridges are resampled, and the ridge period is measured along a row from interpolated crossings.
 * The tests check side rounding, plain copying at equal resolutions and the level of flat areas.
 * Fixed hashes pin the exact output bytes. The fitting tests place a ridge patch off-centre on a
 * flat background. They check that cropping keeps the patch, that padding uses the background
 * level, and how heaviestWindow breaks ties.
 */
#include "scoring/resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "scoring/image_fit.h"

namespace ridgekit::scoring {
namespace {

// Vertical ridges: grey 128 +- 100 along the columns with the given period.
std::vector<uint8_t> ridges(int32_t rows, int32_t cols, double period) {
  // Both sides are cast to size_t before multiplying.
  std::vector<uint8_t> image(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
  for (int32_t y = 0; y < rows; ++y) {
    for (int32_t x = 0; x < cols; ++x) {
      // Sampled at pixel centres (x + 0.5). The amplitude of 100 keeps every value between 28 and
      // 228, inside a byte.
      const double v = 128.0 + 100.0 * std::cos(2.0 * 3.14159265358979 * (x + 0.5) / period);
      image[static_cast<std::size_t>(y * cols + x)] = static_cast<uint8_t>(std::lround(v));
    }
  }
  return image;
}

// The mean distance between upward crossings of level 128 along one row,
// each crossing placed by linear interpolation.
double measuredPeriod(const std::vector<uint8_t>& image, int32_t cols, int32_t row) {
  std::vector<double> crossings;
  const uint8_t* line = image.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(cols);
  for (int32_t x = 0; x + 1 < cols; ++x) {
    // A crossing between 100 and 150 lies at x + 28/50 = x + 0.56.
    if (line[x] < 128 && line[x + 1] >= 128) crossings.push_back(x + (128.0 - line[x]) / (line[x + 1] - line[x]));
  }
  // Fewer than two crossings give 0, which fails any period comparison.
  if (crossings.size() < 2) return 0.0;
  // The span from the first to the last crossing is divided by the number of gaps between them.
  return (crossings.back() - crossings.front()) / static_cast<double>(crossings.size() - 1);
}

// FNV-1a over the bytes in order: each byte is xor-ed in and the hash multiplied by the prime. Any
// changed or moved byte changes the result.
uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

TEST(ResampleTest, RidgePeriodFollowsTheResolution) {
  struct Case {
    int32_t fromDpi;
    int32_t toDpi;
  };
  // A ridge period of 8 pixels at 500 dpi (about 0.4 mm), read at other resolutions.
  const Case cases[] = {{569, 500}, {1000, 500}, {400, 500}, {500, 569}, {300, 500}};
  for (const Case& c : cases) {
    // The source period scales with the source resolution: 569 dpi gives 9.104 pixels and 1000 dpi
    // gives 16.
    const double period = 8.0 * c.fromDpi / 500.0;
    const int32_t rows = 60, cols = 372;
    const std::vector<uint8_t> in = ridges(rows, cols, period);
    std::vector<uint8_t> out;
    int32_t outRows = 0, outCols = 0;
    resampleImage(in.data(), rows, cols, c.fromDpi, c.toDpi, out, outRows, outCols);
    EXPECT_EQ(outRows, resampledSide(rows, c.fromDpi, c.toDpi));
    EXPECT_EQ(outCols, resampledSide(cols, c.fromDpi, c.toDpi));
    // Resampling scales the period by toDpi / fromDpi. For example, 9.104 * 500 / 569 = 8.0, and
    // the measurement must land within 2% of it.
    const double expected = period * c.toDpi / c.fromDpi;
    EXPECT_NEAR(measuredPeriod(out, outCols, outRows / 2), expected, 0.02 * expected)
        << c.fromDpi << " to " << c.toDpi << " dpi";
  }
}

TEST(ResampleTest, SidesRoundToTheNearestPixel) {
  EXPECT_EQ(resampledSide(372, 569, 500), 327);  // 326.89
  EXPECT_EQ(resampledSide(312, 569, 500), 274);  // 274.17
  EXPECT_EQ(resampledSide(560, 569, 500), 492);  // 492.09
  EXPECT_EQ(resampledSide(1, 2000, 100), 1);     // never below one pixel
  EXPECT_EQ(resampledSide(300, 500, 500), 300);
}

TEST(ResampleTest, EqualResolutionsCopyAndFlatAreasKeepTheirLevel) {
  const std::vector<uint8_t> in = ridges(40, 50, 7.3);
  std::vector<uint8_t> out;
  int32_t rows = 0, cols = 0;
  resampleImage(in.data(), 40, 50, 500, 500, out, rows, cols);
  // At equal resolutions the output is the input byte for byte.
  EXPECT_EQ(out, in);
  for (const int32_t from : {569, 1000, 333, 450}) {
    // A flat image must stay exactly 173 at every source resolution, so the filter adds no ripple
    // and loses no level.
    const std::vector<uint8_t> flat(37u * 41u, 173);
    resampleImage(flat.data(), 37, 41, from, 500, out, rows, cols);
    for (uint8_t v : out) ASSERT_EQ(v, 173) << "from " << from << " dpi";
  }
}

TEST(ResampleTest, ResultsAreTheSameBytesOnEveryRunAndBuild) {
  // Fixed hashes: a change of the arithmetic, or a build that rounds
  // differently, shows here before it changes a model's input.
  const std::vector<uint8_t> in = ridges(97, 83, 9.1);
  struct Case {
    int32_t fromDpi, toDpi;
    uint64_t hash;
  };
  const Case cases[] = {
      {569, 500, 5170535538823060571ull}, {400, 500, 12240089021790845584ull}, {1000, 500, 428174790796740099ull}};
  for (const Case& c : cases) {
    std::vector<uint8_t> first, second;
    int32_t rows = 0, cols = 0;
    resampleImage(in.data(), 97, 83, c.fromDpi, c.toDpi, first, rows, cols);
    // A second run on the same input must give identical bytes before the hash is compared.
    resampleImage(in.data(), 97, 83, c.fromDpi, c.toDpi, second, rows, cols);
    EXPECT_EQ(first, second);
    EXPECT_EQ(fnv1a(first), c.hash) << c.fromDpi << " to " << c.toDpi;
  }
}

// A 'finger' of ridges on a bare background of level 190.
std::vector<uint8_t> fingerAt(int32_t rows, int32_t cols, int32_t top, int32_t left, int32_t size) {
  // Every pixel starts at 190, and a size x size patch of 8-pixel ridges is copied in at top,
  // left. The caller keeps the patch inside the image.
  std::vector<uint8_t> image(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), 190);
  const std::vector<uint8_t> texture = ridges(size, size, 8.0);
  for (int32_t y = 0; y < size; ++y) {
    for (int32_t x = 0; x < size; ++x) {
      image[static_cast<std::size_t>((top + y) * cols + left + x)] = texture[static_cast<std::size_t>(y * size + x)];
    }
  }
  return image;
}

TEST(ImageFitTest, CropKeepsTheFingerAndPadUsesTheBackground) {
  const int32_t rows = 300, cols = 260;
  // The patch covers rows 180..279 and columns 150..249, off the centre toward the bottom right.
  const std::vector<uint8_t> in = fingerAt(rows, cols, 180, 150, 100);
  // Background fills all but the 100 x 100 patch of the 300 x 260 image, and backgroundLevel must
  // find its 190.
  EXPECT_EQ(backgroundLevel(in.data(), rows, cols), 190);

  // Too large in both sides: the window lands on the finger, not the centre.
  model::SizeLimits small{50, 120, 50, 110, false};
  std::vector<uint8_t> out;
  int32_t outRows = 0, outCols = 0;
  fitImageToLimits(in.data(), rows, cols, small, out, outRows, outCols);
  ASSERT_EQ(outRows, 120);
  ASSERT_EQ(outCols, 110);
  const auto fingerPixels = [](const std::vector<uint8_t>& image) {
    int32_t n = 0;
    for (uint8_t v : image) n += v != 190;
    return n;
  };
  // If the window were centred, part of the patch would be cut off. The count of non-190 pixels
  // must survive whole.
  EXPECT_EQ(fingerPixels(out), fingerPixels(in)) << "the crop holds the whole finger";

  // Too small in rows, within limits in columns: rows padded on both sides.
  model::SizeLimits tall{400, 500, 200, 300, false};
  // 300 rows are below the minimum of 400, while 260 columns lie within 200..300 and stay as they
  // are.
  fitImageToLimits(in.data(), rows, cols, tall, out, outRows, outCols);
  ASSERT_EQ(outRows, 400);
  ASSERT_EQ(outCols, cols);
  // 100 rows of padding split 50 above and 50 below, so rows 0..49 and 350..399 hold the
  // background.
  for (int32_t y : {0, 49, 350, 399}) EXPECT_EQ(out[static_cast<std::size_t>(y * cols + 10)], 190) << "row " << y;
  // Output row 50 starts with the input's first pixel.
  EXPECT_EQ(out[static_cast<std::size_t>(50 * cols)], in[0]) << "the image sits in the middle";

  // Already inside: copied unchanged.
  model::SizeLimits wide{1, 1000, 1, 1000, false};
  fitImageToLimits(in.data(), rows, cols, wide, out, outRows, outCols);
  EXPECT_EQ(out, in);
}

TEST(ImageFitTest, HeaviestWindowPrefersTheCentreAmongEqualSums) {
  // The window starting at 2 covers 5 + 5 = 10, the only maximum.
  EXPECT_EQ(heaviestWindow({0, 0, 5, 5, 0, 0, 0}, 2), 2);
  // All five starts 0..4 tie, and the central one, 2, wins.
  EXPECT_EQ(heaviestWindow({1, 1, 1, 1, 1, 1, 1}, 3), 2);
  // Starts 0..3 tie, and the centre 1.5 lies between 1 and 2, so the lower, 1, is taken.
  EXPECT_EQ(heaviestWindow({1, 1, 1, 1, 1, 1}, 3), 1) << "the lower of two equally central windows";
  EXPECT_EQ(heaviestWindow({9, 0, 0}, 5), 0) << "a window longer than the line starts at 0";
}

}  // namespace
}  // namespace ridgekit::scoring
