// Drawing one captured frame: what the live preview adds to every good frame of
// the capture loop (bottom-up copy and halftone stretch of a 300 x 400 frame),
// at 1:1 and onto the dialog's picture area.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/drawing.h"
#include "platform/rgb_surface.h"
#include "ui/frame_preview.h"

namespace {

void BM_FramePreviewDraw(benchmark::State& state) {
  const auto width = static_cast<int32_t>(state.range(0));
  const auto height = static_cast<int32_t>(state.range(1));
  std::vector<uint8_t> frame(300 * 400);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7 % 251);
  ridgekit::ui::FramePreview preview;
  preview.Setup(300, 400);
  ridgekit::platform::RgbSurface surface(width, height);
  ridgekit::platform::DrawingContext context = ridgekit::platform::createSurfaceContext(&surface);
  const ridgekit::platform::DrawRect rect{0, 0, width, height};
  for (auto _ : state) {
    preview.SetFrame(frame.data());
    preview.DrawToContext(context, &rect);
    benchmark::ClobberMemory();
  }
  ridgekit::platform::deleteSurfaceContext(context);
}
BENCHMARK(BM_FramePreviewDraw)->Args({300, 400})->Args({225, 300})->Unit(benchmark::kMillisecond);

}  // namespace
