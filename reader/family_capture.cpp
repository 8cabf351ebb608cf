// The family device's public capture operations: each claims the device, runs
// the capture pipeline on the caller's thread and releases the claim.
#include "base/log.h"
#include "platform/drawing.h"
#include "reader/family_device.h"

namespace ridgekit::reader {

// Collects the per-capture state; the image size is the corrected output size when geometry
// correction is on, else the raw frame size. GetProperties also stores status 0, which the
// capture's own store then replaces.
CaptureRequest FamilyDevice::MakeCaptureRequest() {
  CaptureRequest r;
  r.frameCount = frameCount_;
  r.brightnessLevel = config_.brightnessLevel;
  r.exposure = config_.exposure;
  r.correctGeometry = correctGeometry_ != 0;
  r.option5 = option5_ != 0;
  ReaderProperties properties{};
  GetProperties(&properties);
  r.width = r.correctGeometry ? properties.width : config_.rawWidth;
  r.height = r.correctGeometry ? properties.height : config_.rawHeight;
  r.progressCallback = progressCallback_;
  r.progressUserData = progressUserData_;
  r.progress = &progress_;
  return r;
}

int32_t FamilyDevice::CaptureImage(uint8_t* buffer) {
  // The argument and pipeline checks come before the claim, so a bad call never takes the device;
  // a refused claim reports the claim's own status.
  if (buffer == nullptr) return store(ReaderStatusInvalidArgument);
  if (!pipeline_) return store(ReaderStatusFailed);
  const DeviceClaim claim(*this);
  if (!claim.held()) return store(claim.status());
  const int32_t status = pipeline_->SingleCapture(buffer, MakeCaptureRequest());
  RIDGEKIT_LOG(Reader, Debug, "capture: status %d", static_cast<int>(status));
  return store(status);
}

int32_t FamilyDevice::CaptureLoopToContext(uint8_t* buffer, uint32_t timeLimitMs, void* context, const ReaderRect* rect,
                                           int32_t threshold) {
  if (buffer == nullptr) return store(ReaderStatusInvalidArgument);
  if (!pipeline_) return store(ReaderStatusFailed);
  const DeviceClaim claim(*this);
  if (!claim.held()) return store(claim.status());
  // Each call builds a fresh request, so a level, exposure or callback changed between loops takes
  // effect on the next call.
  const int32_t status = pipeline_->CaptureLoop(buffer, timeLimitMs, context, rect, threshold, MakeCaptureRequest());
  RIDGEKIT_LOG(Reader, Debug, "capture loop (limit %u ms, threshold %d): status %d", static_cast<unsigned>(timeLimitMs),
               static_cast<int>(threshold), static_cast<int>(status));
  return store(status);
}

// The window's client rectangle and drawing context, handed to position 22 and given back.
int32_t FamilyDevice::CaptureLoopToWindow(uint8_t* buffer, uint32_t timeLimitMs, void* window, int32_t threshold) {
  // With no window the loop still runs, with a null context and an all-zero rectangle.
  if (window == nullptr) {
    const ReaderRect empty{0, 0, 0, 0};
    return CaptureLoopToContext(buffer, timeLimitMs, nullptr, &empty, threshold);
  }
  platform::DrawRect client{};
  platform::getClientRect(window, &client);
  const ReaderRect rect{client.left, client.top, client.right, client.bottom};
  // The context is taken after the rectangle and handed back only when one was obtained, once the
  // loop has returned.
  platform::DrawingContext context = platform::getWindowContext(window);
  const int32_t status = CaptureLoopToContext(buffer, timeLimitMs, context, &rect, threshold);
  if (context != nullptr) platform::releaseWindowContext(window, context);
  return status;
}

int32_t FamilyDevice::CaptureLoopDefault(uint8_t* buffer, uint32_t timeLimitMs, void* window) {
  return CaptureLoopToWindow(buffer, timeLimitMs, window, ReaderDefaultThreshold);
}

}  // namespace ridgekit::reader
