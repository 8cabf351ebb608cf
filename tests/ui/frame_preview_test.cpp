// The frame preview: the bitmap it builds from a grey frame and what its halftone
// stretch draws into an in-memory surface or a host's window.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/drawing.h"
#include "platform/rgb_surface.h"
#include "ui/frame_preview.h"

namespace ridgekit::ui {
namespace {

using platform::DrawRect;
using platform::Rgb;
using platform::RgbSurface;

constexpr Rgb kBackground{1, 2, 3};

Rgb grey(int v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v)}; }

// A frame whose pixel (x, y) is base + 10 y + x.
std::vector<uint8_t> numberedFrame(int32_t width, int32_t height, int base = 0) {
  std::vector<uint8_t> frame(static_cast<std::size_t>(width * height));
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) frame[static_cast<std::size_t>(y * width + x)] = static_cast<uint8_t>(base + 10 * y + x);
  return frame;
}

// The surface's pixels as grey levels (red channel), row by row.
std::vector<std::vector<int>> greyRows(const RgbSurface& s) {
  std::vector<std::vector<int>> rows;
  for (int32_t y = 0; y < s.height(); ++y) {
    std::vector<int> row;
    for (int32_t x = 0; x < s.width(); ++x) row.push_back(s.pixel(x, y).red);
    rows.push_back(row);
  }
  return rows;
}

// Draws the preview into a fresh surface of the given size at the destination.
RgbSurface drawn(FramePreview& preview, int32_t width, int32_t height, const DrawRect& destination) {
  RgbSurface surface(width, height, kBackground);
  platform::DrawingContext context = platform::createSurfaceContext(&surface);
  preview.DrawToContext(context, &destination);
  platform::deleteSurfaceContext(context);
  return surface;
}

TEST(FramePreviewTest, SetupBuildsTheHeaderColourTableAndPalette) {
  FramePreview p;
  p.Setup(301, 7);
  ASSERT_NE(p.header(), nullptr);
  const platform::BitmapInfoHeader& h = p.header()->header;
  EXPECT_EQ(h.size, 40u);
  EXPECT_EQ(h.width, 300);  // the stride, not the frame width
  EXPECT_EQ(h.height, 7);   // positive: bottom row first
  EXPECT_EQ(h.planes, 1);
  EXPECT_EQ(h.bitCount, 8);
  EXPECT_EQ(h.compression, 0u);
  EXPECT_EQ(h.sizeImage, 301u * 7u);
  EXPECT_EQ(h.xPelsPerMeter, 0);
  EXPECT_EQ(h.yPelsPerMeter, 0);
  EXPECT_EQ(h.clrUsed, 256u);
  EXPECT_EQ(h.clrImportant, 256u);
  ASSERT_NE(p.palette(), nullptr);
  ASSERT_NE(p.paletteEntries(), nullptr);
  EXPECT_EQ(p.paletteEntries()->version, 0x300);
  EXPECT_EQ(p.paletteEntries()->count, 256);
  for (int i = 0; i < 256; ++i) {
    const platform::RgbQuad c = p.header()->colors[i];
    const platform::PaletteEntry e = p.paletteEntries()->entries[i];
    ASSERT_TRUE(c.red == i && c.green == i && c.blue == i && c.reserved == 0) << "colour " << i;
    ASSERT_TRUE(e.red == i && e.green == i && e.blue == i && e.flags == 0) << "palette entry " << i;
  }
}

TEST(FramePreviewTest, StrideIsTheWidthRoundedDownToAMultipleOfFour) {
  const struct {
    int32_t width;
    int32_t stride;
  } cases[] = {{301, 300}, {300, 300}, {303, 300}, {304, 304}, {7, 4}, {4, 4}, {3, 0}, {0, 0}, {-5, 0}};
  for (const auto& c : cases) {
    FramePreview p;
    p.Setup(c.width, 2);
    EXPECT_EQ(p.stride(), c.stride) << "width " << c.width;
    EXPECT_EQ(p.header()->header.width, c.stride) << "width " << c.width;
  }
}

TEST(FramePreviewTest, SetFrameStoresRowsBottomUpAndDropsColumnsPastTheStride) {
  FramePreview p;
  p.Setup(6, 3);  // stride 4: the last two columns of every row go
  const std::vector<uint8_t> frame = numberedFrame(6, 3);
  p.SetFrame(frame.data());
  const std::vector<uint8_t> expected = {20, 21, 22, 23,   // bitmap row 0 = frame row 2
                                         10, 11, 12, 13,   // bitmap row 1 = frame row 1
                                         0,  1,  2,  3};   // bitmap row 2 = frame row 0
  EXPECT_EQ(p.pixels(), expected);
}

TEST(FramePreviewTest, HalftoneStretchAveragesTheSourcePixelsUnderEachTargetPixel) {
  FramePreview p;
  p.Setup(4, 2);
  const std::vector<uint8_t> frame = {0, 10, 20, 31,  //
                                      40, 50, 60, 70};
  p.SetFrame(frame.data());
  // Halved: each target pixel is the rounded mean of a 2 x 2 block.
  EXPECT_EQ(greyRows(drawn(p, 2, 1, {0, 0, 2, 1})), (std::vector<std::vector<int>>{{25, 45}}));
  // Doubled: every source pixel fills a 2 x 2 block.
  EXPECT_EQ(greyRows(drawn(p, 8, 4, {0, 0, 8, 4})),
            (std::vector<std::vector<int>>{{0, 0, 10, 10, 20, 20, 31, 31},
                                           {0, 0, 10, 10, 20, 20, 31, 31},
                                           {40, 40, 50, 50, 60, 60, 70, 70},
                                           {40, 40, 50, 50, 60, 60, 70, 70}}));
  // 4 columns onto 3: overlapping spans 0-1, 1-2, 2-3; the rows stay.
  EXPECT_EQ(greyRows(drawn(p, 3, 2, {0, 0, 3, 2})), (std::vector<std::vector<int>>{{5, 15, 26}, {45, 55, 65}}));
}

TEST(FramePreviewTest, DrawingKeepsToTheDestinationAndTheSurface) {
  FramePreview p;
  p.Setup(4, 2);
  const std::vector<uint8_t> frame = numberedFrame(4, 2, 100);
  p.SetFrame(frame.data());
  // Offset by one: the rest of the surface keeps its colour, and the part past the edge is clipped.
  const RgbSurface s = drawn(p, 4, 3, {1, 1, 5, 3});
  EXPECT_EQ(s.pixel(0, 0), kBackground);
  EXPECT_EQ(s.pixel(3, 0), kBackground);
  EXPECT_EQ(s.pixel(0, 2), kBackground);
  EXPECT_EQ(s.pixel(1, 1), grey(100));
  EXPECT_EQ(s.pixel(3, 1), grey(102));
  EXPECT_EQ(s.pixel(1, 2), grey(110));
  // Nothing at all for an empty destination.
  const RgbSurface empty = drawn(p, 4, 3, {2, 2, 2, 3});
  EXPECT_EQ(greyRows(empty), greyRows(RgbSurface(4, 3, kBackground)));
}

// A window whose client area is a surface of its own.
class TestWindow final : public platform::WindowHost {
 public:
  TestWindow(int32_t w, int32_t h) : surface(w, h, kBackground) { platform::registerWindow(this, this); }
  ~TestWindow() override { platform::registerWindow(this, nullptr); }
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;
  platform::DrawRect clientRect() override { return {0, 0, surface.width(), surface.height()}; }
  RgbSurface* beginDraw() override {
    ++begins;
    return &surface;
  }
  void changed() override { ++changes; }
  void endDraw() override { ++ends; }

  RgbSurface surface;
  int begins = 0;
  int changes = 0;
  int ends = 0;
};

TEST(FramePreviewTest, DrawToWindowFillsTheClientRectangle) {
  TestWindow window(2, 2);
  FramePreview p;
  p.window = &window;
  p.Setup(4, 4);
  std::vector<uint8_t> frame(16, 200);
  p.SetFrame(frame.data());
  p.DrawToWindow(nullptr);
  EXPECT_EQ(greyRows(window.surface), (std::vector<std::vector<int>>{{200, 200}, {200, 200}}));
  EXPECT_EQ(window.begins, 1);
  EXPECT_EQ(window.changes, 1);
  EXPECT_EQ(window.ends, 1);
}

TEST(FramePreviewTest, NothingIsDrawnWithoutBitmapOrKnownWindow) {
  TestWindow window(2, 2);
  const auto untouched = greyRows(window.surface);
  FramePreview p;
  p.window = &window;
  p.DrawToWindow(nullptr);  // never set up
  p.Setup(4, 4);
  p.DrawToWindow(nullptr);  // no frame yet
  std::vector<uint8_t> frame(16, 200);
  p.SetFrame(frame.data());
  p.ResetPreview();
  p.DrawToWindow(nullptr);  // reset: no palette, no pixels
  EXPECT_EQ(p.palette(), nullptr);
  EXPECT_EQ(p.header(), nullptr);
  EXPECT_TRUE(p.pixels().empty());
  EXPECT_EQ(greyRows(window.surface), untouched);
  EXPECT_EQ(window.changes, 0);

  int stranger = 0;  // a handle nobody registered
  p.Setup(4, 4);
  p.SetFrame(frame.data());
  p.window = &stranger;
  p.DrawToWindow(nullptr);
  const DrawRect rect{0, 0, 2, 2};
  p.DrawToContext(&stranger, &rect);
  EXPECT_EQ(greyRows(window.surface), untouched);
}

}  // namespace
}  // namespace ridgekit::ui
