// Calibrating the finger detector from frames: the brightness tables and advice,
// the level threshold, retries at advised levels, refusals and grab failures.
#include <gtest/gtest.h>

#include <vector>

#include "detect/calibration_steps.h"
#include "detect/detector_constants.h"
#include "detect/detector_status.h"
#include "tests/support/detector_fixture.h"

namespace ridgekit::detect {
namespace {

using testsupport::DetectorFrame;
using testsupport::DetectorTest;
using testsupport::makeDetectorFrame;

TEST(DefaultBrightness, FollowsTheDeviceTable) {
  struct Case {
    int32_t type, kind, level;
  };
  for (const Case& c : {Case{4, 4, 65}, Case{4, 5, 70}, Case{5, 4, 50}, Case{5, 6, 70}, Case{6, 4, 50}, Case{6, 9, 50},
                        Case{10, 6, 50}, Case{20, 4, 70}, Case{0, 0, 70}})
    EXPECT_EQ(DefaultBrightness(c.type, c.kind), c.level) << c.type << "/" << c.kind;
}

TEST(BrightnessAdvice, DecidesPerDeviceAndTry) {
  struct Case {
    int32_t type, kind, width, level, tries, expected;
  };
  const Case cases[] = {
      {4, 4, 100, 65, 1, 55},                            // too narrow on the first try: ten below the default
      {4, 4, 100, 55, 2, 47},                            // later tries step by a quarter of the shortfall: 55 - 35 / 4
      {4, 4, 100, 47, 2, 39},   {4, 4, 170, 65, 1, 82},  // too wide: 65 + (170 - 135) / 2
      {4, 4, 135, 65, 1, 0},                             // inside 110..155
      {4, 4, 155, 65, 1, 0},    {4, 4, 100, 65, 4, -1},  // a fourth retry gives up
      {5, 4, 170, 50, 1, 61},                            // 50 + 35 / 3
      {5, 4, 160, 50, 1, 0},    {5, 4, 135, 52, 1, 0},   {20, 1, 140, 70, 1, 0},  // other devices: 100..140
      {20, 1, 99, 70, 1, 60},                                                     // the default less ten
      {20, 1, 99, 60, 2, -1},                                                     // already there: give up
      {20, 1, 141, 70, 1, 71},                                                    // trunc(141 * 70 / 140 + 0.5)
      {20, 1, 200, 70, 1, 100}, {21, 4, 146, 70, 1, 73},                          // trunc(73 + 0.5)
      {4, 4, 156, 55, 2, 67},                                                     // 55 + 10 is the default 65: two more
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BrightnessAdvice(c.type, c.kind, c.width, c.level, c.tries), c.expected)
        << "type " << c.type << " width " << c.width << " level " << c.level << " tries " << c.tries;
  }
}

TEST(LevelThreshold, AddsTheWidthExcessAndScalesLowLevels) {
  DetectorState s;
  ResetDetector(s);
  s.deviceType = 4;
  s.sensorKind = 4;
  s.thresholdBase = 25;
  EXPECT_EQ(LevelThreshold(s, 120, 7), 35);  // base trunc(20 * 0.5 + 0.5) = 10, plus 25
  EXPECT_EQ(LevelThreshold(s, 90, 9), 25);   // no excess below the mask width
  EXPECT_EQ(LevelThreshold(s, 120, 2), 4);   // trunc(10 * 35 / 100 + 0.5)
  EXPECT_EQ(LevelThreshold(s, 120, 6), 28);  // trunc(80 * 35 / 100 + 0.5)
  EXPECT_EQ(LevelThreshold(s, 120, 1), 0);
  s.deviceType = 20;
  EXPECT_EQ(LevelThreshold(s, 120, 4), 0);  // only the devices with their own table scale low levels
  EXPECT_EQ(LevelThreshold(s, 120, 8), 35);
}

TEST(BuildMask, MarksTheOuterThirdsOfTheFingerArea) {
  DetectorState s;
  ResetDetector(s);
  const int32_t mw = BuildMask(s, 120, 100, 42, 2);
  EXPECT_EQ(mw, 92);  // 100 - 20 + 20 * 6 / 10
  int32_t marked = 0;
  for (uint8_t v : s.mask) marked += v == 255;
  EXPECT_GT(marked, 0);
  // The middle third is never marked; nothing outside the mask rectangle (x0 54, y0 22, 92 x 39).
  for (int32_t y = 0; y < kWindowHeight; ++y) {
    for (int32_t x = 0; x < kWindowWidth; ++x) {
      const bool inside = x >= 54 && x < 54 + 92 && y >= 22 && y < 22 + 39;
      const bool middle = x >= 54 + 30 && x < 54 + 61;
      if (!inside || middle) {
        EXPECT_EQ(s.mask[static_cast<std::size_t>(y * kWindowWidth + x)], 0) << x << "," << y;
      }
    }
  }
  // Levels and widths far outside what a device gives stay inside the window.
  EXPECT_EQ(BuildMask(s, 5000, 100, 42, 1000), kWindowWidth);
  EXPECT_LE(BuildMask(s, 120, -100000, 100000, -1000), kWindowWidth);
}

TEST(MaxRowStep, FindsTheStrongestStepAtTheSides) {
  DetectorFrame f;
  EXPECT_EQ(MaxRowStep(300, 400, makeDetectorFrame(f).data(), nullptr), 0);
  f.sideStepRow = 160;
  int32_t row = -1;
  EXPECT_EQ(MaxRowStep(300, 400, makeDetectorFrame(f).data(), &row), 90 - 23);
  EXPECT_EQ(row, 160);
}

TEST_F(DetectorTest, LevelOneLeavesTheDetectorUncalibratedWithoutGrabbing) {
  EXPECT_EQ(initialise(1), kDetectorOk);
  EXPECT_EQ(sensor->grabs, 0);
  EXPECT_FALSE(detector->Calibrated());
  EXPECT_EQ(detector->State()->deviceType, 4);
  EXPECT_EQ(detector->SetDetectorLevel(3), kNotCalibrated);
}

TEST_F(DetectorTest, CalibratesFromOneGoodFrame) {
  EXPECT_EQ(initialise(2), kDetectorOk);
  EXPECT_TRUE(detector->Calibrated());
  EXPECT_EQ(sensor->levels, std::vector<int32_t>{65});
  EXPECT_EQ(sensor->grabsOutsideAccess, 0);
  const DetectorState& s = *detector->State();
  EXPECT_EQ(s.fingerWidth, 120);  // span 131 less (255 - 200) / 5
  EXPECT_EQ(s.windowCentre, 100);
  EXPECT_EQ(s.windowRow, 80 - 38);  // the tip lies at window row 80
  EXPECT_EQ(s.brightness, 65);
  EXPECT_EQ(s.brightnessTries, 1);
  EXPECT_EQ(s.qualityThreshold, 4);
  EXPECT_TRUE(s.invert);
  EXPECT_EQ(s.stepRow, 150);  // no step at the sides: the default row
}

TEST_F(DetectorTest, RetriesAtTheAdvisedLevel) {
  // Narrow at the default level 65, right at 55.
  sensor->setFrameMaker([](int32_t level) {
    DetectorFrame f;
    f.fingerWidth = level == 65 ? 100 : 130;
    return makeDetectorFrame(f);
  });
  EXPECT_EQ(initialise(2), kDetectorOk);
  EXPECT_EQ(sensor->levels, (std::vector<int32_t>{65, 55}));
  EXPECT_EQ(detector->State()->brightnessTries, 2);
  EXPECT_EQ(detector->State()->brightness, 55);
  EXPECT_TRUE(detector->Calibrated());
}

TEST_F(DetectorTest, WideFingerRaisesTheLevel) {
  sensor->setFrameMaker([](int32_t level) {
    DetectorFrame f;
    f.fingerWidth = level == 65 ? 180 : 130;  // width 170 at 65
    return makeDetectorFrame(f);
  });
  EXPECT_EQ(initialise(2), kDetectorOk);
  EXPECT_EQ(sensor->levels, (std::vector<int32_t>{65, 82}));
}

TEST_F(DetectorTest, GivesUpAfterFourGrabs) {
  makeDetector(DetectorFrame{.fingerWidth = 100});
  EXPECT_EQ(initialise(2), kCalibrationFailed);
  EXPECT_EQ(sensor->levels, (std::vector<int32_t>{65, 55, 44, 33}));
  EXPECT_FALSE(detector->Calibrated());
  EXPECT_TRUE(folder.entries().empty());  // no file after a failed calibration
}

TEST_F(DetectorTest, UnsupportedDeviceTypesAreRefused) {
  for (int32_t type : {6, 10}) {
    makeDetector();
    EXPECT_EQ(initialise(2, type, 6), kCalibrationFailed) << type;
    EXPECT_FALSE(detector->Calibrated());
    EXPECT_EQ(detector->Calibrate(type, 6, kWidth, kHeight, 2, 50, makeDetectorFrame({}).data()), kTypeNotSupported);
  }
}

TEST_F(DetectorTest, GrabFailuresEndTheCalibration) {
  sensor->failGrabs(52);
  EXPECT_EQ(initialise(2), 52);  // the first grab's own status
  EXPECT_FALSE(detector->Calibrated());

  makeDetector(DetectorFrame{.fingerWidth = 100});
  sensor->failGrabs(52, 2);
  EXPECT_EQ(initialise(2), kCalibrationFailed);  // failing after a retry
  EXPECT_TRUE(folder.entries().empty());
}

TEST_F(DetectorTest, FramesTooSmallForTheWindowsAreRefused) {
  detect::FingerDetector small;
  testsupport::SensorDouble tiny(150, 120, [](int32_t) { return std::vector<uint8_t>(150 * 120, 30); });
  EXPECT_EQ(small.InitialiseDetector(&tiny, 4, 4, 150, 120, 2, kName), kCalibrationFailed);
  EXPECT_FALSE(small.Calibrated());
  EXPECT_EQ(small.InitialiseDetector(&tiny, 4, 4, -5, 120, 2, kName), kDetectorNoMemory);
  EXPECT_EQ(small.InitialiseDetector(nullptr, 4, 4, 300, 400, 2, kName), kDetectorNoControl);
}

TEST_F(DetectorTest, StaysCalibratedAcrossOpensAndFollowsTheLevel) {
  ASSERT_EQ(initialise(2), kDetectorOk);
  const int32_t grabs = sensor->grabs;
  const std::vector<uint8_t> maskAtTwo = detector->State()->mask;
  EXPECT_EQ(initialise(7), kDetectorOk);
  EXPECT_EQ(sensor->grabs, grabs);  // no new calibration
  EXPECT_EQ(detector->State()->level, 7);
  EXPECT_EQ(detector->State()->qualityThreshold, 35);
  EXPECT_NE(detector->State()->mask, maskAtTwo);
  EXPECT_EQ(detector->SetDetectorLevel(2), kDetectorOk);
  EXPECT_EQ(detector->State()->mask, maskAtTwo);
  // A device that now delivers frames of another size is calibrated again.
  testsupport::SensorDouble larger(
      320, 480, [](int32_t) { return makeDetectorFrame(DetectorFrame{.width = 320, .height = 480}); });
  larger.attach(detector.get());
  EXPECT_EQ(detector->InitialiseDetector(&larger, 4, 4, 320, 480, 2, kName), kDetectorOk);
  EXPECT_EQ(larger.grabs, 1);
  EXPECT_EQ(detector->State()->frameWidth, 320);
  EXPECT_EQ(detector->DetectorCheck(2, 65, nullptr, nullptr, nullptr), kDetectorOk);
  // An open at level 1 resets it.
  EXPECT_EQ(initialise(1), kDetectorOk);
  EXPECT_FALSE(detector->Calibrated());
}

}  // namespace
}  // namespace ridgekit::detect
