#include "reader/frame_draw_target.h"

namespace ridgekit::reader {

namespace {
// Draws nothing: no drawing service is linked in yet.
class NullFrameDrawTarget final : public FrameDrawTarget {
 public:
  void DrawFrame(const uint8_t*, int32_t, int32_t) override {}
};
}  // namespace

std::unique_ptr<FrameDrawTarget> CreateFrameDrawTarget(void*, int32_t, int32_t, const ReaderRect&) {
  return std::make_unique<NullFrameDrawTarget>();
}

}  // namespace ridgekit::reader
