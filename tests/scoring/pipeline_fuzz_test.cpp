// The whole image-to-features path on awkward and random images: no crash,
// no sanitizer report, well-formed class codes, deterministic features.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/error_registry.h"
#include "imagefile/grey_image.h"
#include "model/feature_table.h"
#include "scoring/enhance.h"
#include "scoring/features.h"
#include "scoring/skeleton.h"
#include "sim/ridge_pattern.h"

namespace ridgekit::scoring {
namespace {

// Runs enhancement and then feature extraction on one image. It then checks every work pixel: only
// five values may appear, and the one-pixel border must be 0. The work image is handed back only
// when every pixel passed.
model::FeatureVector runPath(const imagefile::GreyImage& img, imagefile::GreyImage* workOut = nullptr) {
  // 0xAA is none of the allowed codes, so any pixel enhanceImage leaves unwritten fails the check
  // below.
  imagefile::GreyImage work(img.rows, img.cols, 0xAA);  // the work image's contents are not cleared
  model::FeatureVector v{};
  enhanceImage(img.pixels.data(), work.pixels.data(), img.rows, img.cols);
  EXPECT_EQ(base::currentError(), 0);
  computeFeatures(img.pixels.data(), work.pixels.data(), v.data(), img.rows, img.cols);
  EXPECT_EQ(base::currentError(), 0);
  for (int32_t y = 0; y < img.rows; ++y) {
    for (int32_t x = 0; x < img.cols; ++x) {
      const uint8_t c = work.at(y, x);
      // The only values the pipeline may leave in the work image.
      EXPECT_TRUE(c == 0 || c == 2 || c == 10 || c == 16 || c == 48) << int{c} << " at " << y << "," << x;
      if (y == 0 || x == 0 || y == img.rows - 1 || x == img.cols - 1) {
        EXPECT_EQ(c, 0);
      }
      // HasFailure covers the whole current test. Once one pixel fails, the scan stops instead of
      // reporting every pixel after it.
      if (::testing::Test::HasFailure()) return v;
    }
  }
  // Reached only when no check failed, so callers never see a work image that failed the scan.
  if (workOut != nullptr) *workOut = work;
  return v;
}

TEST(PipelineFuzz, AwkwardSizesAndContents) {
  base::clearError();
  struct Case {
    int32_t rows, cols;
    int fill;  // -1: noise
  };
  // The sizes cover one-pixel lines, small squares from 7 to 16, odd shapes, constant fills and
  // 16384-long sides. A fill of -1 means noise.
  const Case cases[] = {{1, 1, 0},      {1, 1, -1},      {1, 300, -1},   {400, 1, -1}, {7, 7, -1},    {8, 8, -1},
                        {14, 14, -1},   {15, 15, -1},    {16, 16, -1},   {22, 23, -1}, {30, 30, 0},   {30, 30, 255},
                        {45, 60, 128},  {2, 2, 255},     {3, 500, -1},   {500, 3, -1}, {37, 29, 252}, {16384, 1, -1},
                        {1, 16384, -1}, {16384, 16, -1}, {16, 16384, -1}};  // sides at the limit
  for (const Case& c : cases) {
    imagefile::GreyImage img(c.rows, c.cols, static_cast<uint8_t>(c.fill < 0 ? 0 : c.fill));
    if (c.fill < 0) {
      // The seed comes from the size, for example 22 x 23 gives 22023, so each case draws the same
      // noise on every run.
      sim::PatternRandom random(static_cast<uint32_t>(c.rows * 1000 + c.cols));
      // The top byte of each draw becomes one pixel.
      for (uint8_t& p : img.pixels) p = static_cast<uint8_t>(random.next() >> 24);
    }
    runPath(img);
    ASSERT_FALSE(::testing::Test::HasFailure()) << c.rows << " x " << c.cols;
  }
}

TEST(PipelineFuzz, ConstantImagesGiveTheDefinedResult) {
  base::clearError();
  // A constant image has no texture: every block is background at first, and
  // the empty mask then becomes all foreground; the features see one grey bin.
  for (const int grey : {0, 100, 255}) {
    const imagefile::GreyImage img(60, 45, static_cast<uint8_t>(grey));
    const model::FeatureVector v = runPath(img);
    // grey / 4 picks the histogram bin: 0 gives bin 0, 100 gives bin 25 and 255 gives bin 63.
    EXPECT_EQ(v[static_cast<std::size_t>(kGreyHistogramAt + grey / 4)], 53687) << grey;
  }
}

// 300 random images of four kinds. Every tenth image may reach 160 per side, the rest 60. Every
// 25th image is run twice to check the features are deterministic.
TEST(PipelineFuzz, RandomImagesOfRandomSizes) {
  base::clearError();
  sim::PatternRandom random(2024);
  for (int n = 0; n < 300; ++n) {
    const int32_t rows = random.range(1, n % 10 == 0 ? 160 : 60);
    const int32_t cols = random.range(1, n % 10 == 0 ? 160 : 60);
    imagefile::GreyImage img(rows, cols);
    const int kind = random.range(0, 3);
    const int32_t period = random.range(3, 14);
    for (int32_t y = 0; y < rows; ++y) {
      for (int32_t x = 0; x < cols; ++x) {
        const uint32_t r = random.next();
        uint8_t v = 0;
        switch (kind) {
          case 0:
            v = static_cast<uint8_t>(r >> 24);
            break;  // noise
          case 1:
            // Diagonal stripes period pixels wide. Dark stripes carry a little noise, since r >>
            // 28 adds 0..15 to 30.
            v = static_cast<uint8_t>(((x + y) / period) % 2 != 0 ? 30 + (r >> 28) : 220);
            break;  // stripes
          case 2:
            // r >> 24 is below 8 for about 8 in 256 pixels, so a few white dots sit on black.
            v = static_cast<uint8_t>((r >> 24) < 8 ? 255 : 0);
            break;  // sparse dots
          default:
            // Rings centred on the top-left corner, as x*x + y*y steps through multiples of
            // period*8.
            v = static_cast<uint8_t>(((x * x + y * y) / (period * 8)) % 2 != 0 ? 60 : 200);
            break;
        }
        img.at(y, x) = v;
      }
    }
    const model::FeatureVector first = runPath(img);
    ASSERT_FALSE(::testing::Test::HasFailure()) << "image " << n << ": " << rows << " x " << cols;
    if (n % 25 == 0) {
      EXPECT_EQ(runPath(img), first) << "image " << n;
    }
  }
}

TEST(PipelineFuzz, FeaturesOnArbitraryWorkImages) {
  // computeFeatures also takes work images it did not get from enhanceImage:
  // skeleton bits on the border, stray scratch marks, any byte at all.
  base::clearError();
  sim::PatternRandom random(99);
  for (int n = 0; n < 100; ++n) {
    const int32_t rows = random.range(1, 40);
    const int32_t cols = random.range(1, 40);
    imagefile::GreyImage input(rows, cols);
    imagefile::GreyImage work(rows, cols);
    for (uint8_t& p : input.pixels) p = static_cast<uint8_t>(random.next() >> 24);
    // density is 0..7, and a work pixel gets a random byte with chance density/8. Density 0 leaves
    // the work image all zero.
    const uint32_t density = random.next() >> 29;
    for (uint8_t& p : work.pixels) p = (random.next() >> 29) < density ? static_cast<uint8_t>(random.next() >> 24) : 0;
    model::FeatureVector v{};
    computeFeatures(input.pixels.data(), work.pixels.data(), v.data(), rows, cols);
    ASSERT_EQ(base::currentError(), 0);
    // computeFeatures must leave no kScratchMark bit in the work image, whatever it was given.
    for (const uint8_t p : work.pixels) ASSERT_EQ(p & kScratchMark, 0) << n;
  }
}

TEST(PipelineFuzz, SidesBeyondTheImageLimitAreRefused) {
  base::clearError();
  const uint8_t pixel = 100;
  uint8_t work = 0;
  // Only the sizes are checked: nothing is read before the refusal.
  enhanceImage(&pixel, &work, 16385, 1);
  EXPECT_EQ(base::currentError(), base::kImageTooLarge);
  base::clearError();
  model::FeatureVector v{};
  v.fill(-1);
  computeFeatures(&pixel, &work, v.data(), 1, 16385);
  EXPECT_EQ(base::currentError(), base::kImageTooLarge);
  // The -1 fill must be gone, so the refusal leaves every value zero.
  EXPECT_EQ(v, model::FeatureVector{});
  base::clearError();
}

TEST(PipelineArguments, MissingImagesAndEmptySidesAreRefusedNotPassedOver) {
  const uint8_t pixel = 100;
  uint8_t work = 0;
  model::FeatureVector values{};
  // The one values pointer that every case passes to computeFeatures.
  int32_t* value = values.data();
  struct Case {
    const char* what;
    const uint8_t* pixels;
    uint8_t* work;
    int32_t* values;  // computeFeatures only
    int32_t rows;
    int32_t cols;
    const char* named;  // the argument the message names
  };
  const Case cases[] = {
      {"no input image", nullptr, &work, value, 1, 1, "pixels"},
      {"no work image", &pixel, nullptr, value, 1, 1, "work"},
      {"no rows", &pixel, &work, value, 0, 1, "rows"},
      {"negative columns", &pixel, &work, value, 1, -1, "columns"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    base::clearError();
    // enhanceImage takes no values array, so only the image, work and size arguments are tested
    // here.
    enhanceImage(c.pixels, c.work, c.rows, c.cols);
    EXPECT_EQ(base::currentError(), base::kBadArgument);
    EXPECT_THAT(base::takeErrorMessage(), testing::HasSubstr(c.named));
    computeFeatures(c.pixels, c.work, c.values, c.rows, c.cols);
    EXPECT_EQ(base::currentError(), base::kBadArgument);
    EXPECT_THAT(base::takeErrorMessage(), testing::HasSubstr(c.named));
  }
  // The single work byte is passed in every case and must still hold 0 after all eight refusals.
  EXPECT_EQ(work, 0) << "nothing is written before the refusal";
  // A missing values array applies only to computeFeatures, so it is checked once outside the
  // table.
  computeFeatures(&pixel, &work, nullptr, 1, 1);
  EXPECT_EQ(base::currentError(), base::kBadArgument);
  EXPECT_THAT(base::takeErrorMessage(), testing::HasSubstr("values"));
}

// A 1000 x 1400 frame with an elliptic contact region centred in it.
TEST(PipelineFuzz, LargestRawFrameSize) {
  base::clearError();
  sim::RidgePattern p;
  p.rows = 1000;
  p.cols = 1400;
  p.ellipseRow = 500;
  p.ellipseCol = 700;
  p.halfRows = 450;
  p.halfCols = 600;
  const model::FeatureVector v = runPath(p.render());
  int64_t sum = 0;
  for (int k = 0; k < 64; ++k) sum += v[static_cast<std::size_t>(k)];
  // The first 64 values must sum to within 64 of the number a constant 60 x 45 image puts in its
  // one grey bin, even though this frame is far larger.
  EXPECT_NEAR(static_cast<double>(sum), 53687.0, 64.0);
}

}  // namespace
}  // namespace ridgekit::scoring
