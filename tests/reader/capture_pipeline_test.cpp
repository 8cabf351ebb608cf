// The capture loop's exits and failures, on the sensor double and a simulated clock.
#include "reader/capture_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "detect/finger_detector.h"
#include "platform/clock.h"
#include "reader/capture_measures.h"
#include "tests/support/sensor_double.h"

namespace ridgekit::reader {
namespace {

using testsupport::SensorDouble;
using testsupport::sharpFrame;

// Fills the host buffer before each capture, so untouched() can tell whether any frame was
// written.
constexpr uint8_t kSentinel = 0xA5;

// Keeps every progress call and sets what the callback answers. A nonzero answer ends the loop.
struct Calls {
  std::vector<CaptureProgress> seen;
  int32_t answer = 0;
  // Answers nonzero from this call on (1-based); 0 keeps `answer`.
  int32_t acceptFrom = 0;
};

// Copies each record, because the loop is given the one progress record for all its calls. Answers
// 1 from call acceptFrom on, and otherwise answer.
int32_t RIDGEKIT_CALL record(void* userData, void* progress) {
  auto& c = *static_cast<Calls*>(userData);
  c.seen.push_back(*static_cast<CaptureProgress*>(progress));
  if (c.acceptFrom > 0 && static_cast<int32_t>(c.seen.size()) >= c.acceptFrom) return 1;
  return c.answer;
}

class CapturePipelineTest : public ::testing::Test {
 protected:
  // Members initialise in declaration order. The simulated clock starts at 5000 and becomes the
  // time source before the sensor and pipeline exist, and runOn ties the sensor double's timing to
  // that clock. The pipeline has no detector.
  CapturePipelineTest() : useClock(clock), pipeline(nullptr, sensor), buffer(300 * 400, kSentinel) {
    sensor.runOn(clock);
  }

  CaptureRequest request(Calls* calls = nullptr) {
    // Asks for one frame per step at level 40 and exposure 777. Without a detector, that exposure
    // reaches the sensor as given.
    CaptureRequest r;
    r.frameCount = 1;
    r.brightnessLevel = 40;
    r.exposure = 777;
    r.width = SensorDouble::kWidth;
    r.height = SensorDouble::kHeight;
    // The callback and the shared progress record are set only when calls is given; otherwise the
    // loop runs without reporting.
    if (calls != nullptr) {
      r.progressCallback = record;
      r.progressUserData = calls;
      r.progress = &progress;
    }
    return r;
  }
  int32_t loop(uint32_t limit, int32_t threshold, Calls* calls = nullptr) {
    return pipeline.CaptureLoop(buffer.data(), limit, nullptr, nullptr, threshold, request(calls));
  }
  bool untouched() const {
    return std::all_of(buffer.begin(), buffer.end(), [](uint8_t v) { return v == kSentinel; });
  }
  // After any capture the sensor must be off in both the double and the pipeline, and every claim
  // (begins) must be matched by a release (ends).
  void expectClosed(const char* what = "") const {
    EXPECT_FALSE(sensor.sensorOn) << what;
    EXPECT_FALSE(pipeline.sensorOn()) << what;
    EXPECT_EQ(sensor.begins, sensor.ends) << what;
  }

  platform::SimulatedClock clock{5000};
  platform::ScopedTimeSource useClock;
  SensorDouble sensor;
  CapturePipeline pipeline;
  std::vector<uint8_t> buffer;
  CaptureProgress progress{};
};

TEST(CaptureMeasures, SharpnessAndMeanGrey) {
  const std::vector<uint8_t> flat(300 * 400, 128);
  // A flat frame has no sharpness, and the sensor double's sharp frame scores the maximum of 100.
  EXPECT_EQ(Sharpness(300, 400, flat.data()), 0);
  EXPECT_EQ(Sharpness(300, 400, sharpFrame().data()), 100);
  // Only the horizontal pairs count (every column alternates, rows do not): 149 x 50 = 7450 pairs.
  std::vector<uint8_t> columns(300 * 400);
  for (int32_t i = 0; i < 300 * 400; ++i) columns[static_cast<std::size_t>(i)] = ((i % 300) / 2) % 2 ? 200 : 60;
  EXPECT_EQ(Sharpness(300, 400, columns.data()), 100);
  // Bands four rows high: on 30 columns, 99 of the 199 row pairs cross a band edge.
  std::vector<uint8_t> rows(300 * 400);
  for (int32_t i = 0; i < 300 * 400; ++i) rows[static_cast<std::size_t>(i)] = ((i / 300) / 4) % 2 ? 200 : 60;
  // (30 x 99 - 2000) x 100 / 3000 = 970 x 100 / 3000 = 32 by integer division.
  EXPECT_EQ(Sharpness(300, 400, rows.data()), (30 * 99 - 2000) * 100 / 3000);
  EXPECT_EQ(MeanGrey(300, flat.data(), 100, 75, 249, 274), 128);
  // The 60/200 frame averages 130, their midpoint, over the same window that gives 128 on the flat
  // frame.
  EXPECT_EQ(MeanGrey(300, sharpFrame(60, 200).data(), 100, 75, 249, 274), 130);
}

// Every way the capture loop ends, on the scripted sensor: flat frames (quality 0) unless
// the case says otherwise.
struct ExitCase {
  const char* name;
  std::function<void(SensorDouble&)> reader;  // how the reader behaves
  uint32_t limitMs;
  int32_t threshold;
  bool callback;           // a progress callback is set
  int32_t answer;          // what it answers
  int32_t acceptFrom;      // it answers 1 from this call on (0: never by count)
  int32_t status;          // the loop's result
  int32_t grabs;           // frames grabbed (-1: not checked)
  int32_t calls;           // callback calls (-1: not checked)
  bool written;            // the host's buffer received a frame
  int32_t firstQuality;    // quality of the first callback call (-1: not checked)
  int32_t lastCallStatus;  // status of the last callback call (-1: not checked)
};

TEST_F(CapturePipelineTest, EveryWayTheLoopEnds) {
  const auto sharp = [](SensorDouble& s) { s.frame = sharpFrame(); };
  const auto noFinger = [](SensorDouble& s) { s.finger = false; };
  const auto failingGrabs = [](SensorDouble& s) { s.failGrabs(ReaderStatusFrameFetchFailed); };
  // A time limit of 0 still grabs one frame and writes it, even when the result is a time-out. The
  // dark sharpFrame(0, 20) must report first quality 100 + 10 - 50 = 60. A failing grab under a
  // callback that never accepts runs to the time limit, and its last call carries the grab's
  // status.
  const ExitCase cases[] = {
      {"a good frame", sharp, 1000, 50, false, 0, 0, ReaderStatusOk, 1, -1, true, -1, -1},
      {"a threshold above 100 counts as 100", sharp, 1000, 250, false, 0, 0, ReaderStatusOk, 1, -1, true, -1, -1},
      {"the host accepts a soft frame", {}, 100000, 50, true, 0, 3, ReaderStatusOk, 3, 3, true, 0, 0},
      {"a dark frame loses the shortfall", [](SensorDouble& s) { s.frame = sharpFrame(0, 20); }, 1000, 100, true, 0, 1,
       ReaderStatusOk, 1, 1, true, 100 + 10 - 50, 0},
      {"no finger until the time limit", noFinger, 500, 50, false, 0, 0, ReaderStatusTimedOut, 0, -1, false, -1, -1},
      {"time limit 0 tries once", {}, 0, 50, false, 0, 0, ReaderStatusTimedOut, 1, -1, true, -1, -1},
      {"time limit 0 with a good frame", sharp, 0, 50, false, 0, 0, ReaderStatusOk, 1, -1, true, -1, -1},
      {"the host stops on no finger", noFinger, 100000, 50, true, 1, 0, ReaderStatusNoFinger, 0, 1, false, 0, 0},
      {"a failed grab without callback", failingGrabs, 100000, 50, false, 0, 0, ReaderStatusFrameFetchFailed, 1, -1,
       false, -1, -1},
      {"a failed grab with a patient callback", failingGrabs, 1000, 50, true, 0, 0, ReaderStatusTimedOut, -1, -1, false,
       0, ReaderStatusFrameFetchFailed},
      {"the claim is refused", [](SensorDouble& s) { s.beginStatus = ReaderStatusFailed; }, 1000, 50, false, 0, 0,
       ReaderStatusFailed, 0, -1, false, -1, -1},
      {"the finger read fails (node gone)", [](SensorDouble& s) { s.readStatus = ReaderStatusRequestFailed; }, 1000, 50,
       false, 0, 0, ReaderStatusRequestFailed, 0, -1, false, -1, -1},
      {"the finger is lifted after a good frame",
       [](SensorDouble& s) {
         // The first grab delivers a sharp frame and then lifts the finger. With a 300 ms limit
         // the loop times out, yet the frame it wrote stays in the buffer.
         s.frame = sharpFrame();
         s.afterGrab = [&s](int32_t) { s.finger = false; };
       },
       300, 50, false, 0, 0, ReaderStatusTimedOut, 1, -1, true, -1, -1},
      {"endless until the callback accepts, past 65535 ms", [](SensorDouble& s) { s.frameMs = 1000; }, 0xFFFF, 100,
       true, 0, 100, ReaderStatusTimedOut, 100, 100, true, -1, -1},
      {"endless until the callback accepts, in time", {}, 0xFFFF, 100, true, 0, 5, ReaderStatusOk, 5, 5, true, -1, -1},
  };
  for (const ExitCase& c : cases) {
    // Each case builds its own sensor double and pipeline, so grab, claim and release counts start
    // at zero and no script carries over. Only the fixture's clock is shared.
    SensorDouble fresh;
    fresh.runOn(clock);
    CapturePipeline freshPipeline(nullptr, fresh);
    if (c.reader) c.reader(fresh);
    // The buffer is refilled so the written check reflects only this case's capture.
    std::fill(buffer.begin(), buffer.end(), kSentinel);
    Calls calls;
    calls.answer = c.answer;
    calls.acceptFrom = c.acceptFrom;
    CaptureRequest r = request(c.callback ? &calls : nullptr);
    EXPECT_EQ(freshPipeline.CaptureLoop(buffer.data(), c.limitMs, nullptr, nullptr, c.threshold, r), c.status)
        << c.name;
    if (c.grabs >= 0) {
      EXPECT_EQ(fresh.grabs, c.grabs) << c.name;
    }
    if (c.calls >= 0) {
      EXPECT_EQ(static_cast<int32_t>(calls.seen.size()), c.calls) << c.name;
    }
    EXPECT_EQ(!untouched(), c.written) << c.name;
    // Quality, size and last status are checked only when the callback was called at all.
    if (c.firstQuality >= 0 && !calls.seen.empty()) {
      EXPECT_EQ(calls.seen.front().quality, c.firstQuality) << c.name;
      EXPECT_EQ(calls.seen.front().width, 300) << c.name;
      EXPECT_EQ(calls.seen.front().height, 400) << c.name;
    }
    if (c.lastCallStatus >= 0 && !calls.seen.empty()) {
      EXPECT_EQ(calls.seen.back().status, c.lastCallStatus) << c.name;
    }
    // Whatever the exit, including refused claims and failed reads, the sensor ends off and every
    // claim is released.
    EXPECT_FALSE(fresh.sensorOn) << c.name;
    EXPECT_FALSE(freshPipeline.sensorOn()) << c.name;
    EXPECT_EQ(fresh.begins, fresh.ends) << c.name;
  }
}

TEST_F(CapturePipelineTest, WithoutADetectorExposureGoesByValue) {
  // Without a detector the level is never changed. The request's exposure of 777 reaches the
  // sensor once, for the single grab.
  sensor.frame = sharpFrame();
  EXPECT_EQ(loop(1000, 50), ReaderStatusOk);
  EXPECT_EQ(buffer, sensor.frame);
  EXPECT_TRUE(sensor.levels.empty());
  EXPECT_EQ(sensor.exposures, std::vector<uint32_t>{777});
  expectClosed();
}

TEST_F(CapturePipelineTest, FingerLiftedMidCaptureGivesNoFingerWithACompleteFrame) {
  sensor.frame = sharpFrame();
  // The finger goes away right after the grab, so SingleCapture reports no finger but still
  // delivers the whole frame.
  sensor.afterGrab = [this](int32_t) { sensor.finger = false; };
  EXPECT_EQ(pipeline.SingleCapture(buffer.data(), request()), ReaderStatusNoFinger);
  EXPECT_EQ(buffer, sensor.frame);
  expectClosed();
}

TEST(CapturePipelineDetector, OptionSixKeepsTheDetectorOutOfTheCapture) {
  platform::SimulatedClock clock{5000};
  platform::ScopedTimeSource useClock(clock);
  SensorDouble sensor;
  sensor.runOn(clock);
  sensor.frame = sharpFrame();
  detect::FingerDetector detector;  // never initialised: its area check fails every frame
  CapturePipeline pipeline(&detector, sensor);
  std::vector<uint8_t> buffer(300 * 400);
  CaptureRequest r;
  r.frameCount = 2;  // two frames a step: the detector checks the finger area
  EXPECT_EQ(pipeline.SingleCapture(buffer.data(), r), ReaderStatusFingerAreaRejected);
  // With option 6 set on the sensor the area check is skipped and the frame is delivered. Clearing
  // the option brings the rejection back, so the option is read on every capture.
  sensor.option6 = 1;
  EXPECT_EQ(pipeline.SingleCapture(buffer.data(), r), ReaderStatusOk);
  EXPECT_EQ(buffer, sensor.frame);
  sensor.option6 = 0;
  EXPECT_EQ(pipeline.SingleCapture(buffer.data(), r), ReaderStatusFingerAreaRejected);
}

TEST_F(CapturePipelineTest, SingleCaptureRefusesNullBufferAndWaitsForNoOne) {
  // A null buffer is refused before the sensor is claimed, so begins stays 0.
  EXPECT_EQ(pipeline.SingleCapture(nullptr, request()), ReaderStatusInvalidArgument);
  EXPECT_EQ(sensor.begins, 0);
  // Without a finger, SingleCapture reports no finger, writes nothing and still releases the
  // sensor.
  sensor.finger = false;
  EXPECT_EQ(pipeline.SingleCapture(buffer.data(), request()), ReaderStatusNoFinger);
  EXPECT_TRUE(untouched());
  expectClosed();
}

}  // namespace
}  // namespace ridgekit::reader
