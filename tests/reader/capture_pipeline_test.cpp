// The capture loop's exits and failures, on a scripted sensor and a simulated clock.
#include "reader/capture_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "detect/finger_detector.h"
#include "platform/clock.h"
#include "reader/capture_measures.h"
#include "tests/support/scripted_sensor.h"

namespace ridgekit::reader {
namespace {

using testsupport::ScriptedSensor;
using testsupport::sharpFrame;

constexpr uint8_t kSentinel = 0xA5;

struct Calls {
  std::vector<CaptureProgress> seen;
  int32_t answer = 0;
  // Answers nonzero from this call on (1-based); 0 keeps `answer`.
  int32_t acceptFrom = 0;
};

int32_t RIDGEKIT_CALL record(void* userData, void* progress) {
  auto& c = *static_cast<Calls*>(userData);
  c.seen.push_back(*static_cast<CaptureProgress*>(progress));
  if (c.acceptFrom > 0 && static_cast<int32_t>(c.seen.size()) >= c.acceptFrom) return 1;
  return c.answer;
}

class CapturePipelineTest : public ::testing::Test {
 protected:
  CapturePipelineTest() : useClock(clock), sensor(clock), pipeline(nullptr, sensor), buffer(300 * 400, kSentinel) {}

  CaptureRequest request(Calls* calls = nullptr) {
    CaptureRequest r;
    r.frameCount = 1;
    r.brightnessLevel = 40;
    r.exposure = 777;
    r.width = ScriptedSensor::kWidth;
    r.height = ScriptedSensor::kHeight;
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
  void expectClosed() const {
    EXPECT_FALSE(sensor.sensorOn);
    EXPECT_FALSE(pipeline.sensorOn());
    EXPECT_EQ(sensor.begins, sensor.ends);
  }

  platform::SimulatedClock clock{5000};
  platform::ScopedTimeSource useClock;
  ScriptedSensor sensor;
  CapturePipeline pipeline;
  std::vector<uint8_t> buffer;
  CaptureProgress progress{};
};

TEST(CaptureMeasures, SharpnessAndMeanGrey) {
  const std::vector<uint8_t> flat(300 * 400, 128);
  EXPECT_EQ(Sharpness(300, 400, flat.data()), 0);
  EXPECT_EQ(Sharpness(300, 400, sharpFrame().data()), 100);
  // Only the horizontal pairs count (every column alternates, rows do not): 149 x 50 = 7450 pairs.
  std::vector<uint8_t> columns(300 * 400);
  for (int32_t i = 0; i < 300 * 400; ++i) columns[static_cast<std::size_t>(i)] = ((i % 300) / 2) % 2 ? 200 : 60;
  EXPECT_EQ(Sharpness(300, 400, columns.data()), 100);
  // Bands four rows high: on 30 columns, 99 of the 199 row pairs cross a band edge.
  std::vector<uint8_t> rows(300 * 400);
  for (int32_t i = 0; i < 300 * 400; ++i) rows[static_cast<std::size_t>(i)] = ((i / 300) / 4) % 2 ? 200 : 60;
  EXPECT_EQ(Sharpness(300, 400, rows.data()), (30 * 99 - 2000) * 100 / 3000);
  EXPECT_EQ(MeanGrey(300, flat.data(), 100, 75, 249, 274), 128);
  EXPECT_EQ(MeanGrey(300, sharpFrame(60, 200).data(), 100, 75, 249, 274), 130);
}

TEST_F(CapturePipelineTest, GoodFrameEndsTheLoopAndSwitchesTheSensorOff) {
  sensor.frame = sharpFrame();
  EXPECT_EQ(loop(1000, 50), ReaderStatusOk);
  EXPECT_EQ(buffer, sensor.frame);
  EXPECT_EQ(sensor.grabs, 1);
  EXPECT_EQ(sensor.levels.empty(), true);  // no detector: exposure goes by value
  EXPECT_EQ(sensor.exposures, std::vector<uint32_t>{777});
  expectClosed();
}

TEST_F(CapturePipelineTest, ThresholdAbove100BehavesAs100) {
  sensor.frame = sharpFrame();  // quality 100
  EXPECT_EQ(loop(1000, 250), ReaderStatusOk);
  EXPECT_EQ(sensor.grabs, 1);
}

TEST_F(CapturePipelineTest, HostAcceptanceEndsTheLoopOnASoftFrame) {
  Calls calls;
  calls.acceptFrom = 3;
  EXPECT_EQ(loop(100000, 50, &calls), ReaderStatusOk);  // flat frames: quality 0
  ASSERT_EQ(calls.seen.size(), 3u);
  EXPECT_EQ(calls.seen[0].width, 300);
  EXPECT_EQ(calls.seen[0].height, 400);
  EXPECT_EQ(calls.seen[0].quality, 0);
  EXPECT_EQ(calls.seen[0].status, 0);
  expectClosed();
}

TEST_F(CapturePipelineTest, DarkFrameScoreIsLoweredByTheShortfall) {
  sensor.frame = sharpFrame(0, 20);  // mean 10 in the centre
  Calls calls;
  calls.acceptFrom = 1;
  EXPECT_EQ(loop(1000, 100, &calls), ReaderStatusOk);
  ASSERT_EQ(calls.seen.size(), 1u);
  EXPECT_EQ(calls.seen[0].quality, 100 + 10 - 50);
}

TEST_F(CapturePipelineTest, NoFingerEndsWithTimeLimitAndLeavesTheBufferUntouched) {
  sensor.finger = false;
  EXPECT_EQ(loop(500, 50), ReaderStatusTimedOut);
  EXPECT_EQ(sensor.grabs, 0);
  EXPECT_TRUE(untouched());
  expectClosed();
}

TEST_F(CapturePipelineTest, TimeLimitZeroTriesOnce) {
  EXPECT_EQ(loop(0, 50), ReaderStatusTimedOut);  // flat frame, quality 0
  EXPECT_EQ(sensor.grabs, 1);
  sensor.frame = sharpFrame();
  EXPECT_EQ(loop(0, 50), ReaderStatusOk);
}

TEST_F(CapturePipelineTest, CallbackAbortingOnNoFingerReturnsNoFinger) {
  sensor.finger = false;
  Calls calls;
  calls.answer = 1;
  EXPECT_EQ(loop(100000, 50, &calls), ReaderStatusNoFinger);
  EXPECT_EQ(calls.seen.size(), 1u);
  EXPECT_TRUE(untouched());
  expectClosed();
}

TEST_F(CapturePipelineTest, FailingReadsStopTheLoopWithoutCallbackAndWriteNothing) {
  sensor.grabStatus = ReaderStatusFrameFetchFailed;
  EXPECT_EQ(loop(100000, 50), ReaderStatusFrameFetchFailed);
  EXPECT_TRUE(untouched());
  expectClosed();
}

TEST_F(CapturePipelineTest, HardErrorWithPatientCallbackRunsToTheTimeLimit) {
  sensor.grabStatus = ReaderStatusFrameFetchFailed;
  Calls calls;
  EXPECT_EQ(loop(1000, 50, &calls), ReaderStatusTimedOut);
  ASSERT_FALSE(calls.seen.empty());
  EXPECT_EQ(calls.seen.back().status, ReaderStatusFrameFetchFailed);
  EXPECT_TRUE(untouched());
}

TEST_F(CapturePipelineTest, UnpluggedReaderFailsTheClaimAndTheFingerRead) {
  sensor.beginStatus = ReaderStatusFailed;
  EXPECT_EQ(loop(1000, 50), ReaderStatusFailed);
  EXPECT_EQ(sensor.grabs, 0);
  sensor.beginStatus = 0;
  sensor.readStatus = ReaderStatusRequestFailed;  // node gone: every request fails
  EXPECT_EQ(loop(1000, 50), ReaderStatusRequestFailed);
  EXPECT_EQ(sensor.grabs, 0);
  EXPECT_TRUE(untouched());
  expectClosed();
}

TEST_F(CapturePipelineTest, FingerLiftedMidCaptureGivesNoFingerWithACompleteFrame) {
  sensor.frame = sharpFrame();
  sensor.afterGrab = [this](int32_t) { sensor.finger = false; };
  EXPECT_EQ(pipeline.SingleCapture(buffer.data(), request()), ReaderStatusNoFinger);
  EXPECT_EQ(buffer, sensor.frame);
  expectClosed();
  // In the loop the lift is soft: the loop waits for the finger until the time limit.
  sensor.finger = true;
  EXPECT_EQ(loop(300, 50), ReaderStatusTimedOut);
}

TEST_F(CapturePipelineTest, EndlessLoopRunsUntilTheCallbackAccepts) {
  Calls calls;
  sensor.frameMs = 1000;
  calls.acceptFrom = 100;  // 100 frames of about a second: past 65535 ms
  EXPECT_EQ(loop(0xFFFF, 100, &calls), ReaderStatusTimedOut);
  EXPECT_EQ(calls.seen.size(), 100u);
  calls = Calls{};
  calls.acceptFrom = 5;
  EXPECT_EQ(loop(0xFFFF, 100, &calls), ReaderStatusOk);
}

TEST(CapturePipelineDetector, OptionSixKeepsTheDetectorOutOfTheCapture) {
  platform::SimulatedClock clock{5000};
  platform::ScopedTimeSource useClock(clock);
  ScriptedSensor sensor(clock);
  sensor.frame = sharpFrame();
  detect::FingerDetector detector;  // never initialised: its area check fails every frame
  CapturePipeline pipeline(&detector, sensor);
  std::vector<uint8_t> buffer(300 * 400);
  CaptureRequest r;
  r.frameCount = 2;  // two frames a step: the detector checks the finger area
  EXPECT_EQ(pipeline.SingleCapture(buffer.data(), r), ReaderStatusFingerAreaRejected);
  sensor.option6 = 1;
  EXPECT_EQ(pipeline.SingleCapture(buffer.data(), r), ReaderStatusOk);
  EXPECT_EQ(buffer, sensor.frame);
  sensor.option6 = 0;
  EXPECT_EQ(pipeline.SingleCapture(buffer.data(), r), ReaderStatusFingerAreaRejected);
}

TEST_F(CapturePipelineTest, SingleCaptureRefusesNullBufferAndWaitsForNoOne) {
  EXPECT_EQ(pipeline.SingleCapture(nullptr, request()), ReaderStatusInvalidArgument);
  EXPECT_EQ(sensor.begins, 0);
  sensor.finger = false;
  EXPECT_EQ(pipeline.SingleCapture(buffer.data(), request()), ReaderStatusNoFinger);
  EXPECT_TRUE(untouched());
  expectClosed();
}

}  // namespace
}  // namespace ridgekit::reader
