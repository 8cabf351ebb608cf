// Where the capture loop draws each good frame when the host gave it a drawing
// context: a FramePreview stretched into that context.
#pragma once

#include <cstdint>
#include <memory>

#include "ridgekit/reader.h"

namespace ridgekit::reader {

class FrameDrawTarget {
 public:
  virtual ~FrameDrawTarget() = default;
  virtual void DrawFrame(const uint8_t* frame, int32_t width, int32_t height) = 0;
};

// A surface of width x height drawn into `context` at `destination`.
std::unique_ptr<FrameDrawTarget> CreateFrameDrawTarget(void* context, int32_t width, int32_t height,
                                                       const ReaderRect& destination);

}  // namespace ridgekit::reader
