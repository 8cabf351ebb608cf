// The finger check on frames: coverage of the masked finger area, the quality
// gates, the coverage run and the row-step repeats, and DetectorCheck's grab
// and level handling.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "detect/detector_status.h"
#include "detect/frame_measures.h"
#include "imagefile/grey_image.h"
#include "sim/finger.h"
#include "sim/impression.h"
#include "sim/sim_random.h"
#include "tests/support/detector_fixture.h"

namespace ridgekit::detect {
namespace {

using testsupport::DetectorFrame;
using testsupport::DetectorTest;
using testsupport::makeDetectorFrame;

class FrameCheckTest : public DetectorTest {
 protected:
  void SetUp() override {
    DetectorTest::SetUp();
    ASSERT_EQ(initialise(2), kDetectorOk);
  }
  bool fails(const DetectorFrame& f, int32_t* coverage = nullptr, int32_t* quality = nullptr,
             int32_t* level = nullptr) {
    return detector->EvaluateFrame(makeDetectorFrame(f).data(), coverage, quality, level) == kFrameRejected;
  }
  const DetectorFrame good{};
  const DetectorFrame noFinger{.finger = false};
  const DetectorFrame sideStep{.sideStepRow = 160};
};

TEST_F(FrameCheckTest, FingerOnTheMaskPassesAndAnEmptySensorFails) {
  int32_t coverage = -1, quality = -1, level = -1;
  EXPECT_FALSE(fails(good, &coverage, &quality, &level));
  EXPECT_EQ(coverage, 0);
  EXPECT_EQ(level, 50);  // inverted ridges and valleys: mean 127 of 255
  EXPECT_GT(quality, 60);
  EXPECT_EQ(detector->State()->lastQuality, quality);
  EXPECT_GT(detector->State()->lastStripQuality, 80);

  EXPECT_TRUE(fails(noFinger, &coverage, &quality, &level));
  EXPECT_EQ(coverage, 2000);  // each masked pixel adds 230 / 20 + 1 + 175 / 20
  // A finger that ends above the mask's lower part leaves part of it uncovered.
  EXPECT_TRUE(fails(DetectorFrame{.tipRow = 95}));
}

TEST_F(FrameCheckTest, UncalibratedFailsAndLevelOnePassesEverything) {
  EXPECT_EQ(detector->SetDetectorLevel(1), kDetectorOk);
  EXPECT_FALSE(fails(noFinger));
  FingerDetector fresh;
  EXPECT_EQ(fresh.EvaluateFrame(makeDetectorFrame(good).data(), nullptr, nullptr, nullptr), kFrameRejected);
}

TEST_F(FrameCheckTest, ALongCoverageRunFailsTheFirstFrameAfterIt) {
  for (int i = 0; i < 11; ++i) EXPECT_TRUE(fails(noFinger));
  EXPECT_EQ(detector->State()->coverageFlag, 1);
  EXPECT_TRUE(fails(good)) << "the first frame after the run";
  EXPECT_EQ(detector->State()->coverageFlag, 0);
  EXPECT_FALSE(fails(good)) << "judged normally again";

  // Ten frames in a row do not set the flag.
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(fails(noFinger));
  EXPECT_FALSE(fails(good));
}

TEST_F(FrameCheckTest, AStrongRowStepFailsTwiceThenPasses) {
  EXPECT_TRUE(fails(sideStep));
  EXPECT_TRUE(fails(sideStep));
  EXPECT_FALSE(fails(sideStep));
  EXPECT_EQ(detector->State()->stepRepeats, 0);
  EXPECT_TRUE(fails(sideStep));
  EXPECT_FALSE(fails(good));  // a frame without the step resets the count
  EXPECT_TRUE(fails(sideStep));
  EXPECT_TRUE(fails(sideStep));
  EXPECT_FALSE(fails(sideStep));
}

TEST_F(FrameCheckTest, QualityGatesReportQualityZero) {
  int32_t quality = -1;
  // Below the level's threshold (35 at level 7): the frame fails with its quality as measured.
  ASSERT_EQ(detector->SetDetectorLevel(7), kDetectorOk);
  EXPECT_TRUE(fails(DetectorFrame{.ridges = false}, nullptr, &quality));
  EXPECT_EQ(quality, 5);  // no ridges (0) and a level of 10, halved

  // Faint ridges nearly white: the inverted strip is too dark (level below 5); with the threshold
  // out of the way that gate fails the frame and reports quality 0.
  detector->State()->qualityThreshold = 0;
  EXPECT_TRUE(fails(DetectorFrame{.ridgeGrey = 235, .valleyGrey = 255}, nullptr, &quality));
  EXPECT_EQ(quality, 0);
  EXPECT_LT(detector->State()->lastLevelMeasure, 5);

  // At level 10 the strip quality itself must reach 32; a noisy, bright-enough strip does not.
  ASSERT_EQ(detector->SetDetectorLevel(10), kDetectorOk);
  std::vector<uint8_t> frame = makeDetectorFrame(DetectorFrame{.ridges = false});
  sim::Random random(4);
  for (int32_t r = 180; r < 300; ++r)
    for (int32_t c = 60; c < 240; ++c)
      frame[static_cast<std::size_t>(r * kWidth + c)] = static_cast<uint8_t>(random.below(120));
  EXPECT_EQ(detector->EvaluateFrame(frame.data(), nullptr, &quality, nullptr), kFrameRejected);
  EXPECT_EQ(quality, 0);
  EXPECT_LT(detector->State()->lastStripQuality, 32);
  EXPECT_GE(detector->State()->lastLevelMeasure, 5);
}

TEST_F(FrameCheckTest, DetectorCheckGrabsAtTheCalibratedLevel) {
  int32_t coverage = -1, quality = -1, level = -1;
  sensor->levels.clear();
  EXPECT_EQ(detector->DetectorCheck(2, 40, &coverage, &quality, &level), kDetectorOk);
  EXPECT_EQ(sensor->levels, std::vector<int32_t>{65});  // a passing frame keeps the level
  EXPECT_EQ(level, 50);
  EXPECT_EQ(sensor->grabsOutsideAccess, 0);

  sensor->setFrameMaker([](int32_t) { return makeDetectorFrame(DetectorFrame{.finger = false}); });
  sensor->levels.clear();
  EXPECT_EQ(detector->DetectorCheck(2, 40, &coverage, nullptr, nullptr), kFrameRejected);
  EXPECT_EQ(sensor->levels, (std::vector<int32_t>{65, 40}));  // a failing one restores it
  EXPECT_EQ(coverage, 2000);
}

TEST_F(FrameCheckTest, DetectorCheckFailsWithoutGrabbingOrOnAFailedGrab) {
  const int32_t grabs = sensor->grabs;
  int32_t coverage = -1;
  EXPECT_EQ(detector->DetectorCheck(1, 40, &coverage, nullptr, nullptr), kFrameRejected);
  EXPECT_EQ(coverage, 0);
  detector->State()->brightness = 31;
  EXPECT_EQ(detector->DetectorCheck(3, 40, nullptr, nullptr, nullptr), kFrameRejected);
  EXPECT_EQ(sensor->grabs, grabs);

  detector->State()->brightness = 65;
  sensor->failGrabs(52);
  sensor->levels.clear();
  coverage = -1;
  EXPECT_EQ(detector->DetectorCheck(2, 40, &coverage, nullptr, nullptr), kFrameRejected);
  EXPECT_EQ(sensor->levels, (std::vector<int32_t>{65, 40}));
  EXPECT_EQ(coverage, 0);
}

// The family's own reader (device type 10, sensor kind 6) has no calibration; the capture
// pipeline rates its frames and asks for the next level. A synthetic print as the simulated
// sensor shows it lies on the table's plateau; an over- or under-exposed one asks for a change
// the right way.
TEST(FrameRating, SimulatedPrintKeepsTheLevel) {
  FingerDetector detector;
  testsupport::SensorDouble sensor(300, 400, [](int32_t) { return std::vector<uint8_t>(300 * 400, 128); });
  ASSERT_EQ(detector.InitialiseDetector(&sensor, 10, 6, 300, 400, 1, "sim"), kDetectorOk);

  const sim::Finger finger(21);
  sim::Random random(8);
  const sim::ImpressionStyle style = sim::drawStyle(sim::Material::kLive, random);
  imagefile::GreyImage image(400, 300);
  sim::renderImpression(finger, sim::Placement{}, style, 3, image);
  // The print as the host's middle level delivers it: the sensor sees its inverse, a fifth
  // brighter than the glass's nominal level.
  const auto delivered = [&](double light) {
    std::vector<uint8_t> out(image.pixels.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
      out[i] = static_cast<uint8_t>(255 - std::min(255.0, (255 - image.pixels[i]) * light));
    }
    return out;
  };
  const int32_t measure = detector.RateFrame(delivered(1.2).data(), 300, 400);
  EXPECT_GE(measure, 40);
  EXPECT_LT(measure, 70);
  EXPECT_EQ(detector.NextExposureLevel(measure, 50, 50, true), -1);

  // The rating is of the sensor's light: an over-exposed frame (dark as delivered) rates high
  // and asks for a higher level, which has less exposure; a washed-out one the other way.
  const int32_t over = detector.RateFrame(delivered(4.0).data(), 300, 400);
  EXPECT_GE(over, 70);
  EXPECT_GT(detector.NextExposureLevel(over, 50, 50, true), 50);
  const int32_t under = detector.RateFrame(delivered(0.3).data(), 300, 400);
  EXPECT_LT(under, 40);
  const int32_t underLevel = detector.NextExposureLevel(under, 50, 50, true);
  EXPECT_GE(underLevel, 0);
  EXPECT_LT(underLevel, 50);

  EXPECT_EQ(detector.RateFrame(image.pixels.data(), 300, 200), -1);  // too small for the strip area
}

}  // namespace
}  // namespace ridgekit::detect
