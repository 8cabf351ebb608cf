// The capture loop's brightness steering on the simulated reader: with the two-pass grab
// (option 5) every step rates a frame at the detector's level and delivers one at the level
// it proposes. Whatever level the host left the device at, a scene too bright or too dark
// for the middle level settles at the first step on one level, which later steps keep, and
// the delivered frames come back toward (for a too-dark scene, into) the band of good
// brightness. Frames far from the middle brightness score low in the loop's quality.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "detect/finger_detector.h"
#include "tests/support/family_device_fixture.h"
#include "tests/support/sensor_double.h"

namespace ridgekit::testsupport {
namespace {

struct Steps {
  reader::FamilyDevice* device = nullptr;
  std::vector<int32_t> levels;  // the device's level after each delivered frame
  int32_t acceptAt = 3;         // the host takes this frame
};

int32_t RIDGEKIT_CALL everyStep(void* userData, void* record) {
  auto& s = *static_cast<Steps*>(userData);
  if (static_cast<const CaptureProgress*>(record)->status != 0) return 1;
  s.levels.push_back(s.device->currentLevel());
  return static_cast<int32_t>(s.levels.size()) >= s.acceptAt ? 1 : 0;
}

class BrightnessSettling : public FamilyDeviceFixture {
 protected:
  void SetUp() override {
    bay.attach(0);
    bay.sensorAt(0)->setFinger(5, sim::Placement{});
    device = open(0);
    ASSERT_NE(device, nullptr);
    bay.at(0)->placeFinger();
    device->SetOption(ReaderOption5, 1);  // the two-pass grab steers the level
    uint8_t off = 0;
    ASSERT_EQ(device->DeviceParameter(ReaderParamSetAutoGain, &off), 0);  // no automatic gain: the host's gain stays
    // A detector of the same kind rates the delivered frames as the loop does.
    ASSERT_EQ(rater.InitialiseDetector(&control, 10, 6, 300, 400, 1, "rater"), 0);
  }

  // Captures with the scene's gain after leaving the device at `startLevel`; the rating of
  // the delivered frame.
  int32_t settle(int32_t startLevel, int32_t gain, Steps& steps) {
    EXPECT_EQ(device->SetLevel(startLevel), 0);
    EXPECT_EQ(device->SetGain(gain), 0);
    steps.device = device;
    device->SetCallback(ReaderCallbackProgress, everyStep, &steps);
    std::vector<uint8_t> image(300 * 400);
    EXPECT_EQ(device->CaptureLoopToContext(image.data(), 5000, nullptr, nullptr, 100), 0);
    device->SetCallback(ReaderCallbackProgress, nullptr, nullptr);
    return rater.RateFrame(image.data(), 300, 400);
  }
  // The rating of a frame at the detector's own level (the first pass of a step).
  int32_t ratingAtMiddle(int32_t gain) {
    EXPECT_EQ(device->SetLevel(50), 0);
    EXPECT_EQ(device->SetGain(gain), 0);
    std::vector<uint8_t> image(300 * 400);
    device->SetOption(ReaderOption5, 0);
    EXPECT_EQ(device->CaptureImage(image.data()), 0);
    device->SetOption(ReaderOption5, 1);
    return rater.RateFrame(image.data(), 300, 400);
  }

  reader::FamilyDevice* device = nullptr;
  testsupport::SensorDouble control{300, 400, [](int32_t) { return std::vector<uint8_t>(300 * 400); }};
  detect::FingerDetector rater;
};

TEST_F(BrightnessSettling, TooBrightAndTooDarkScenesSettleAtTheFirstStep) {
  struct Case {
    const char* scene;
    int32_t gain;  // 80 is the sensor's unity gain
    int32_t startLevel;
  };
  const Case cases[] = {
      {"too bright", 200, 0},  // the device left at the brightest level
      {"too dark", 56, 100},   // the device left at the darkest level
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scene) + ", start level " + std::to_string(c.startLevel));
    const int32_t before = ratingAtMiddle(c.gain);
    Steps steps;
    const int32_t after = settle(c.startLevel, c.gain, steps);
    std::printf("%s from level %d: rating %d at level 50, %d at the settled level %d\n", c.scene, c.startLevel, before,
                after, steps.levels.empty() ? -1 : steps.levels.back());
    ASSERT_EQ(steps.levels.size(), 3u);
    // Settled at the first step: later steps keep its level, give or take the one level
    // that sensor noise moves a rating by.
    for (int32_t level : steps.levels) EXPECT_NEAR(level, steps.levels.front(), 1);
    const bool bright = c.gain > 80;
    if (bright) {
      EXPECT_GT(before, 69) << "the scene is too bright for the middle level";
      EXPECT_GT(steps.levels.front(), 50) << "less exposure";
      // The sensor's ridges are near full scale at the middle level, so its light rates
      // ever more slowly as it grows, and one step of the table takes back only part of it.
      EXPECT_LT(after, before) << "darker than at the middle level";
    } else {
      EXPECT_LT(before, 40) << "the scene is too dark for the middle level";
      EXPECT_LT(steps.levels.front(), 50) << "more exposure";
      EXPECT_EQ(rater.NextExposureLevel(after, 50, 50, true), -1) << "back in the band: rating " << after;
    }
  }
}

int32_t RIDGEKIT_CALL takeFirstFrame(void* userData, void* record) {
  *static_cast<int32_t*>(userData) = static_cast<const CaptureProgress*>(record)->quality;
  return 1;
}

TEST_F(BrightnessSettling, BadlyExposedFramesScoreLowAndTheMiddleLevelWell) {
  device->SetOption(ReaderOption5, 0);  // frames at the level set, no steering
  struct Case {
    const char* exposure;
    int32_t level;
    int32_t gain;
    bool good;
  };
  const Case cases[] = {
      {"too bright", 0, 160, false},
      {"too dark", 100, 80, false},
      {"the middle level at unity gain", 50, 80, true},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(device->SetLevel(c.level), 0);
    ASSERT_EQ(device->SetGain(c.gain), 0);
    int32_t quality = -1;
    device->SetCallback(ReaderCallbackProgress, takeFirstFrame, &quality);
    std::vector<uint8_t> image(300 * 400);
    EXPECT_EQ(device->CaptureLoopToContext(image.data(), 5000, nullptr, nullptr, 100), 0);
    device->SetCallback(ReaderCallbackProgress, nullptr, nullptr);
    if (c.good) {
      EXPECT_GE(quality, 50) << c.exposure;
    } else {
      EXPECT_LT(quality, 40) << c.exposure;
    }
  }
}

}  // namespace
}  // namespace ridgekit::testsupport
