/*
 * Drives a capture through the SensorControl face and an optional finger detector. SingleCapture
 * and CaptureLoop each take the sensor's access with Begin under an EndOnExit guard, so End
 * switches the sensor off and gives the access back on every way out. Each step goes through Step:
 * CheckFinger first, then GrabTwoPass when option 5 is set or GrabSimple otherwise, and both of
 * those end in Grab. The members sensorOn_, lastFinger_, needsExposure_, grabCount_ and
 * currentLevel_ carry state from one step to the next, and Begin resets grabCount_ and
 * needsExposure_ for each new capture.
 */
#include "reader/capture_pipeline.h"

#include <algorithm>
#include <memory>

#include "detect/detector_status.h"
#include "detect/finger_detector.h"
#include "platform/clock.h"
#include "reader/capture_measures.h"
#include "reader/frame_draw_target.h"

namespace ridgekit::reader {

namespace {
// Detector modes (the detector's device type): this one steers exposure by brightness
// level rather than by raw exposure, and this one applies the exposure before every grab.
constexpr int32_t kLevelExposureMode = 10;
constexpr int32_t kExposureEveryGrabMode = 4;
// Thresholds above this are capped, so a frame whose quality is forced to 100 always meets the
// threshold.
constexpr int32_t kMaxThreshold = ReaderQualityMax;
// The time limit that, with threshold 100 and a callback, lets the callback alone end the loop.
constexpr uint32_t kEndlessTimeLimit = ReaderTimeLimitUntilAccepted;
// Central rectangle whose mean grey tells a dark frame (inclusive corners).
constexpr int32_t kMeanLeft = 100, kMeanTop = 75, kMeanRight = 249, kMeanBottom = 274;
// A frame whose mean grey falls below this loses the shortfall from its quality. A mean of 30
// takes 20 points off.
constexpr int32_t kDarkMean = 50;

// Needs r.progress to be non-null, which CaptureLoop guarantees by pointing it at a scratch
// record. Returns the callback's answer, where nonzero ends or accepts.
int32_t CallProgress(const CaptureRequest& r, int32_t quality, int32_t status) {
  r.progress->quality = quality;
  r.progress->status = status;
  return r.progressCallback(r.progressUserData, r.progress);
}
}  // namespace

// The detector's level and device type are read once, here. currentLevel_ starts at the detector's
// level, which is -1 without a detector.
CapturePipeline::CapturePipeline(detect::FingerDetector* detector, detect::SensorControl& source)
    : detector_(detector),
      source_(source),
      detectorLevel_(detector != nullptr ? detector->Brightness() : -1),
      detectorMode_(detector != nullptr ? detector->DeviceType() : 0),
      currentLevel_(detectorLevel_) {}

void CapturePipeline::SwitchSensor(bool on) {
  // The device is called only when the state changes, so sensorOn_ always holds what this pipeline
  // last set.
  if (sensorOn_ == on) return;
  source_.SetSensorActive(on);
  sensorOn_ = on;
}

int32_t CapturePipeline::Begin(int32_t frameCount) {
  const int32_t access = source_.BeginAccess();
  // On failure begun_ stays false, so the End run by the EndOnExit guard does nothing.
  if (access != ReaderStatusOk) return access;
  begun_ = true;  // from here End gives the access back
  grabCount_ = 0;
  needsExposure_ = true;
  // Option 6 keeps the detector out of this capture: it runs as without one.
  active_ = source_.Option6() != 0 ? nullptr : detector_;
  // In contact mode the finger state is read ahead of time, so the first CheckFinger reports a
  // change only if the finger state really changes.
  if (source_.FingerMode() == ReaderFingerModeContact) {
    int32_t present = 0;
    if (source_.ReadFingerState(&present) == ReaderStatusOk) lastFinger_ = present != 0;
  }
  // With frame count 0 the sensor goes on straight away. Otherwise CheckFinger turns it on once a
  // finger is present.
  SwitchSensor(frameCount == 0);
  return ReaderStatusOk;
}

void CapturePipeline::End() {
  if (!begun_) return;
  // begun_ is cleared first, so a second End call does nothing.
  begun_ = false;
  if (sensorOn_) {
    sensorOn_ = false;
    source_.SetSensorActive(false);
  }
  source_.EndAccess();
}

CapturePipeline::EndOnExit::~EndOnExit() {
  try {
    pipeline.End();
  } catch (...) {  // a destructor must not pass an exception from below on
  }
}

CapturePipeline::FingerCheck CapturePipeline::CheckFinger(int32_t frameCount, int32_t level, bool force) {
  FingerCheck c;
  // Frame count 0 or below skips the finger check: the step is always ready, and changed only
  // follows force.
  if (frameCount <= 0) {
    c.ready = true;
    c.changed = force;
    return c;
  }
  int32_t present = 0;
  c.status = source_.ReadFingerState(&present);
  if (source_.FingerMode() == ReaderFingerModeTwoFrame) source_.SetSensorActive(sensorOn_);
  const bool previous = lastFinger_;
  lastFinger_ = present != 0;
  // A failed read is never taken as a finger, whatever it left in the state.
  c.ready = c.status == ReaderStatusOk && lastFinger_;
  if (c.status != ReaderStatusOk) return c;
  if (!lastFinger_) {
    c.status = ReaderStatusNoFinger;
    return c;
  }
  // changed is true when forced or when the finger state flipped, for example from absent at the
  // last check to present now.
  c.changed = force || lastFinger_ != previous;
  SwitchSensor(true);
  // Above one frame the detector checks the finger area. A rejection switches the sensor off and
  // reports ReaderStatusFingerAreaRejected, and the detector's value is passed on as the rating
  // for GrabTwoPass.
  if (frameCount > 1) {
    if (active_ == nullptr) {
      c.changed = true;  // no detector to ask: the area is taken as it is
      return c;
    }
    int32_t value = -1;
    if (active_->DetectorCheck(frameCount, level, nullptr, nullptr, &value) != detect::kDetectorOk) {
      c.ready = false;
      SwitchSensor(false);
      c.status = ReaderStatusFingerAreaRejected;
    } else {
      c.changed = true;
    }
    c.detectorValue = value;
  }
  return c;
}

void CapturePipeline::ApplyExposure(int32_t level, uint32_t exposure) {
  if (detectorMode_ == kLevelExposureMode) {
    source_.ApplyLevel(level, false);
  } else {
    source_.SetExposure(exposure);
  }
}

int32_t CapturePipeline::Grab(int32_t frameCount, uint8_t* buffer, bool process, bool fresh, int32_t* width,
                              int32_t* height) {
  const int32_t status = source_.GrabFrame(buffer, process, fresh, width, height, nullptr);
  if (status != ReaderStatusOk) return status;
  ++grabCount_;
  // Except in two-frame mode, the finger is read again after each grab with frame count 1 or more.
  // A lifted finger turns the grab into ReaderStatusNoFinger, and a failed read returns that
  // read's status.
  if (source_.FingerMode() != ReaderFingerModeTwoFrame && frameCount >= 1) {
    int32_t present = 0;
    const int32_t read = source_.ReadFingerState(&present);
    if (read == ReaderStatusOk && present == 0) return ReaderStatusNoFinger;
    return read;
  }
  return ReaderStatusOk;
}

int32_t CapturePipeline::GrabSimple(int32_t frameCount, uint8_t* buffer, int32_t level, uint32_t exposure, bool changed,
                                    bool process) {
  bool fresh = changed;
  // Above one frame the exposure is applied before every grab. Otherwise it is applied once after
  // Begin, or every time in mode 4. fresh is true only on the first grab since Begin, and with no
  // exposure applied it follows changed.
  if (frameCount >= 2) {
    ApplyExposure(level, exposure);
    fresh = grabCount_ == 0;
  } else if (needsExposure_ || detectorMode_ == kExposureEveryGrabMode) {
    ApplyExposure(level, exposure);
    needsExposure_ = false;
    fresh = grabCount_ == 0;
  }
  return Grab(frameCount, buffer, process, fresh, nullptr, nullptr);
}

int32_t CapturePipeline::GrabTwoPass(int32_t frameCount, uint8_t* buffer, int32_t detectorValue, bool process) {
  int32_t status = ReaderStatusOk;
  int32_t rating = detectorValue;
  bool fresh = false;
  bool grabbed = false;
  // At one frame or fewer, the detector's level is applied first after Begin or after a taken
  // proposal, and the frame is rated. Above one frame the rating from CheckFinger is used and no
  // grab has happened yet.
  if (frameCount <= 1) {
    if (needsExposure_) {
      status = source_.ApplyLevel(detectorLevel_, false);
      if (status != ReaderStatusOk) return status;
      currentLevel_ = detectorLevel_;
      fresh = true;
    }
    // The query only lets the device refresh its detector state; its answer is not needed here.
    source_.DetectorQuery(nullptr);
    int32_t width = 0, height = 0;
    status = Grab(frameCount, buffer, process, fresh, &width, &height);
    if (status != ReaderStatusOk) return status;
    grabbed = true;
    rating = active_ != nullptr ? active_->RateFrame(buffer, width, height) : -1;
  }
  const int32_t proposal =
      active_ != nullptr ? active_->NextExposureLevel(rating, currentLevel_, currentLevel_, fresh) : 0;
  // A negative proposal keeps the current level and delivers this frame, or grabs one if none was
  // taken.
  if (proposal < 0) {
    needsExposure_ = false;
    // The detector's own check grabbed into its buffer, not the host's: deliver a frame anyway.
    if (!grabbed) status = Grab(frameCount, buffer, process, false, nullptr, nullptr);
    return status;
  }
  // A proposal that is taken is applied and a fresh frame grabbed. needsExposure_ makes the next
  // step at one frame start again from the detector's level. Without a detector the proposal is 0.
  needsExposure_ = true;
  status = source_.ApplyLevel(proposal, false);
  if (status != ReaderStatusOk) return status;
  currentLevel_ = proposal;
  return Grab(frameCount, buffer, process, true, nullptr, nullptr);
}

int32_t CapturePipeline::Step(uint8_t* buffer, const CaptureRequest& r, bool force) {
  const FingerCheck c = CheckFinger(r.frameCount, r.brightnessLevel, force);
  if (!c.ready) {
    // Resetting the count makes the next successful grab count as fresh again.
    grabCount_ = 0;
    return c.status;
  }
  if (r.option5) return GrabTwoPass(r.frameCount, buffer, c.detectorValue, r.correctGeometry);
  return GrabSimple(r.frameCount, buffer, r.brightnessLevel, r.exposure, c.changed, r.correctGeometry);
}

int32_t CapturePipeline::SingleCapture(uint8_t* buffer, const CaptureRequest& request) {
  if (buffer == nullptr) return ReaderStatusInvalidArgument;
  // The guard is created before Begin; if Begin fails, End finds begun_ false and does nothing.
  const EndOnExit end{*this};
  const int32_t begin = Begin(request.frameCount);
  if (begin != ReaderStatusOk) return begin;
  forceChange_ = true;
  return Step(buffer, request, true);
}

int32_t CapturePipeline::CaptureLoop(uint8_t* buffer, uint32_t timeLimitMs, void* context, const ReaderRect* rect,
                                     int32_t threshold, const CaptureRequest& r) {
  if (buffer == nullptr) return ReaderStatusInvalidArgument;
  const int32_t t = std::min(threshold, kMaxThreshold);
  CaptureProgress scratch{};
  CaptureRequest request = r;
  // Without a device record the loop fills a local one, so CallProgress always has a record to
  // write. The record is reset for each loop.
  if (request.progress == nullptr) request.progress = &scratch;
  *request.progress = CaptureProgress{};
  request.progress->width = request.width;
  request.progress->height = request.height;
  const bool hasCallback = request.progressCallback != nullptr;

  std::unique_ptr<FrameDrawTarget> preview;
  if (context != nullptr) {
    const ReaderRect destination = rect != nullptr ? *rect : ReaderRect{0, 0, request.width, request.height};
    preview = CreateFrameDrawTarget(context, request.width, request.height, destination);
  }
  // The mean-grey rectangle must fit; smaller (raw-size) images skip the darkness test.
  const bool measureMean = request.width > kMeanRight && request.height > kMeanBottom;

  const EndOnExit end{*this};  // before the preview surface goes
  const int32_t begin = Begin(request.frameCount);
  if (begin != ReaderStatusOk) return begin;
  const uint32_t start = platform::tickCount();
  bool endless = false;
  bool timedOut = false;
  int32_t result = ReaderStatusOk;
  for (;;) {
    forceChange_ = false;
    const int32_t h = Step(buffer, request, false);
    if (h == ReaderStatusOk) {
      if (preview) preview->DrawFrame(buffer, request.width, request.height);
      int32_t q = Sharpness(request.width, request.height, buffer);
      if (measureMean) {
        const int32_t m = MeanGrey(request.width, buffer, kMeanLeft, kMeanTop, kMeanRight, kMeanBottom);
        // Darkness lowers the sharpness score. With quality 60 and mean 30 the result is 40; with
        // quality 10 and mean 20 it is clamped to 0.
        if (m < kDarkMean) q = std::max(0, q + m - kDarkMean);
      }
      bool skipThreshold = false;
      if (hasCallback) {
        // A nonzero answer accepts the frame by forcing the quality to 100. With the endless time
        // limit and threshold 100, a zero answer skips the threshold check and stops time from
        // ending the loop.
        if (CallProgress(request, q, 0) != 0) {
          q = 100;
        } else if (timeLimitMs == kEndlessTimeLimit && t == kMaxThreshold) {
          endless = true;
          skipThreshold = true;
        }
      }
      if (!skipThreshold && q >= t) {
        result = ReaderStatusOk;
        break;
      }
    } else if (h == ReaderStatusNoFinger || h == ReaderStatusFingerAreaRejected) {
      if (hasCallback) {
        if (CallProgress(request, 0, 0) != 0) {
          result = h;
          break;
        }
        if (timeLimitMs == kEndlessTimeLimit) endless = t == kMaxThreshold;
      }
    } else {
      // Any other failure ends the loop at once unless a callback is present and answers 0.
      if (!hasCallback || CallProgress(request, 0, h) != 0) {
        result = h;
        break;
      }
    }
    // Unsigned subtraction still gives the elapsed time across a tick-counter wrap. Start
    // 0xFFFFFF00 and now 0x100 give 0x200, which is 512 ms.
    timedOut = static_cast<uint32_t>(platform::tickCount() - start) >= timeLimitMs;
    if (!timedOut || endless) continue;
    result = h;
    break;
  }
  // A loop ended by the time limit reports ReaderStatusTimedOut, not the last step's status.
  return timedOut ? ReaderStatusTimedOut : result;
}

}  // namespace ridgekit::reader
