// The capture loop draws its frames through the frame preview: into a drawing
// context the host gives, or into a window's client area.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/drawing.h"
#include "platform/rgb_surface.h"
#include "tests/support/family_device_fixture.h"

namespace ridgekit::testsupport {
namespace {

// Every surface here starts filled with this colour, and drawnOn counts only pixels that differ
// from it, so a drawn pixel that happened to equal it would count as untouched.
constexpr platform::Rgb kBackground{1, 2, 3};

// Takes the first frame the loop delivers; time passes between frames.
int32_t RIDGEKIT_CALL takeFirst(void* userData, void*) {
  // The user data must be a platform::SimulatedClock, as openWithFinger passes &clock; each
  // 100-unit step moves the loop toward its 5000 limit.
  static_cast<platform::SimulatedClock*>(userData)->advance(100);
  return 1;
}

bool drawnOn(const platform::RgbSurface& s) {
  int32_t changed = 0;
  for (int32_t y = 0; y < s.height(); ++y)
    for (int32_t x = 0; x < s.width(); ++x) changed += s.pixel(x, y) == kBackground ? 0 : 1;
  // More than half the pixels must have changed; for the 150 x 200 window that is over 15000 of
  // 30000, by integer division.
  return changed > s.width() * s.height() / 2;
}

class CapturePreviewTest : public FamilyDeviceFixture {
 protected:
  // The finger is set on the sensor before the open and placed after it; nullptr means the open
  // failed, so callers can ASSERT on it.
  ReaderHandle* openWithFinger() {
    bay.attach(0);
    bay.sensorAt(0)->setFinger(1, sim::Placement{});
    if (open(0) == nullptr) return nullptr;
    bay.at(0)->placeFinger();
    lastHandle->ops->SetCallback(lastHandle, ReaderCallbackProgress, takeFirst, &clock);
    // 300 x 400 bytes, the frame size; the tests index it as rows of 300.
    buffer.assign(300 * 400, 0);
    return lastHandle;
  }
  std::vector<uint8_t> buffer;
};

// Registers itself as the host for its own address and unregisters in the destructor, so a lookup
// never reaches a destroyed window; copying is deleted because the registration is keyed on this.
class Window final : public platform::WindowHost {
 public:
  Window() { platform::registerWindow(this, this); }
  ~Window() override { platform::registerWindow(this, nullptr); }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  // 150 x 200 is half the 300 x 400 frame each way, which is why the window test expects a halved
  // image.
  platform::DrawRect clientRect() override { return {0, 0, 150, 200}; }
  platform::RgbSurface* beginDraw() override {
    ++begins;
    return &surface;
  }
  void changed() override { ++changes; }
  void endDraw() override { ++ends; }
  platform::RgbSurface surface{150, 200, kBackground};
  int begins = 0;
  int changes = 0;
  int ends = 0;
};

TEST_F(CapturePreviewTest, LoopDrawsTheFrameIntoTheContextAtTheRectangle) {
  ReaderHandle* h = openWithFinger();
  ASSERT_NE(h, nullptr);
  platform::RgbSurface surface(320, 420, kBackground);
  platform::DrawingContext context = platform::createSurfaceContext(&surface);
  // 300 x 400 from (10, 10): the frame's own size, so nothing is scaled.
  const ReaderRect rect{10, 10, 310, 410};
  EXPECT_EQ(h->ops->CaptureLoopToContext(h, buffer.data(), 5000, context, &rect, 50), ReaderStatusOk);
  platform::deleteSurfaceContext(context);
  EXPECT_TRUE(drawnOn(surface));
  EXPECT_EQ(surface.pixel(5, 5), kBackground);  // outside the rectangle
  // At 1:1 the surface shows the captured image itself.
  EXPECT_EQ(surface.pixel(10 + 150, 10 + 200).red, buffer[200 * 300 + 150]);
  // Surface (27, 343) is frame column 17, row 333, shifted by the rectangle's origin; only red is
  // compared because the frame is grey.
  EXPECT_EQ(surface.pixel(10 + 17, 10 + 333).red, buffer[333 * 300 + 17]);
}

TEST_F(CapturePreviewTest, LoopToAWindowStretchesIntoItsClientAreaAndGivesTheContextBack) {
  ReaderHandle* h = openWithFinger();
  ASSERT_NE(h, nullptr);
  Window window;
  EXPECT_EQ(h->ops->CaptureLoopToWindow(h, buffer.data(), 5000, &window, 50), ReaderStatusOk);
  EXPECT_TRUE(drawnOn(window.surface));
  // One begin and one end: the whole loop draws in a single session, while changed may be reported
  // for every frame.
  EXPECT_EQ(window.begins, 1);
  EXPECT_GE(window.changes, 1);
  EXPECT_EQ(window.ends, 1);
  // Halved: a 2 x 2 block's rounded mean.
  const int32_t sum = buffer[60 * 300 + 40] + buffer[60 * 300 + 41] + buffer[61 * 300 + 40] + buffer[61 * 300 + 41];
  // Window pixel (20, 30) covers frame columns 40-41 of rows 60-61; the +2 rounds, so a sum of 402
  // gives 101.
  EXPECT_EQ(window.surface.pixel(20, 30).red, (sum + 2) / 4);
}

}  // namespace
}  // namespace ridgekit::testsupport
