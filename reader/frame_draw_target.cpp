/*
 * Builds a drawing target that loads each frame into a preview surface of fixed size and draws it
 * into the host's drawing context at a destination rectangle. The surface size is set once when
 * the target is made, and frames of any other size are dropped without drawing.
 */
#include "reader/frame_draw_target.h"

#include "platform/drawing.h"
#include "ui/frame_preview.h"

namespace ridgekit::reader {

namespace {

class PreviewDrawTarget final : public FrameDrawTarget {
 public:
  // The destination is copied field by field into a platform rectangle, so the caller's rectangle
  // need not outlive the target.
  PreviewDrawTarget(void* context, int32_t width, int32_t height, const ReaderRect& d)
      : context_(context), destination_{d.left, d.top, d.right, d.bottom} {
    preview_.Setup(width, height);
  }
  void DrawFrame(const uint8_t* frame, int32_t width, int32_t height) override {
    // A frame of another size than the surface was made for would be read past its end.
    if (width != preview_.width() || height != preview_.height()) return;
    preview_.SetFrame(frame);
    preview_.DrawToContext(context_, &destination_);
  }

 private:
  void* context_;
  platform::DrawRect destination_;
  ui::FramePreview preview_;
};

}  // namespace

std::unique_ptr<FrameDrawTarget> CreateFrameDrawTarget(void* context, int32_t width, int32_t height,
                                                       const ReaderRect& destination) {
  return std::make_unique<PreviewDrawTarget>(context, width, height, destination);
}

}  // namespace ridgekit::reader
