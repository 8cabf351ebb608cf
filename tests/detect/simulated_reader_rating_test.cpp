// The rating and level proposal of the finger detector on corrected frames of
// the physically simulated reader (the family's own device type 10, sensor kind
// 6): at the exposure of the host's middle level the level stays; over- and
// under-exposed frames ask for a higher level (less exposure) and a lower one.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "detect/detector_status.h"
#include "detect/finger_detector.h"
#include "reader/calibration.h"
#include "reader/device_calibration.h"
#include "reader/image_correction.h"
#include "reader/status_codes.h"
#include "sim/sim_frame.h"
#include "tests/support/sensor_double.h"
#include "tests/support/sensor_window.h"
#include "tests/support/transport_fixture.h"

namespace ridgekit::detect {
namespace {

class SimulatedReaderRating : public testsupport::SimFixture {
 protected:
  void SetUp() override {
    reader = bay.attach(0);
    sensor = bay.sensorAt(0);
    ASSERT_NE(sensor, nullptr);
    ASSERT_EQ(transport.OpenReader(0, false), 0);
    uint32_t address = 55, block = 76800;
    transport.SetSensorBusAddress(&address);
    transport.SetBlockSize(&block);
    const sim::OpticsModel& o = sensor->optics();
    reader::WriteSensorWindow(transport, o.windowX, o.windowY, o.rawWidth, o.rawHeight);
    maps.postProcess = true;
    holder = std::make_unique<reader::CalibrationHolder>(transport);
    ASSERT_TRUE(holder->LoadCalibration(reader->identifier()));
    maps.build(holder->calibration());
    fetcher.setRawSize(holder->calibration().rawWidth, holder->calibration().rawHeight);
  }
  void TearDown() override { transport.CloseReader(); }

  // The detector's rating of one corrected 300 x 400 frame at this exposure.
  int32_t ratingAt(uint32_t exposure) {
    testsupport::writeExposureAndGain(transport, exposure, static_cast<uint8_t>(sim::kUnityGain));
    std::vector<uint8_t> out(300 * 400);
    EXPECT_EQ(fetcher.FetchRawFrame(transport, maps, out.data(), false, true), ReaderStatusOk);
    return detector.RateFrame(out.data(), 300, 400);
  }

  std::shared_ptr<sim::SimReader> reader;
  std::shared_ptr<sim::SimSensor> sensor;
  transport::DirectTransport transport;
  std::unique_ptr<reader::CalibrationHolder> holder;
  reader::CorrectionMaps maps;
  reader::RawFrameFetcher fetcher;
  FingerDetector detector;
};

TEST_F(SimulatedReaderRating, MiddleLevelKeepsTheLevelAndOthersMoveItTheRightWay) {
  testsupport::SensorDouble control(300, 400, [](int32_t) { return std::vector<uint8_t>(300 * 400); });
  ASSERT_EQ(detector.InitialiseDetector(&control, 10, 6, 300, 400, 1, "sim"), kDetectorOk);
  sensor->setFinger(31, sim::Placement{});
  reader->placeFinger();
  // The exposure the host's middle level applies: a fifth over the sensor's nominal one.
  const uint32_t middle = sensor->optics().nominalExposure * 6 / 5;

  const int32_t atMiddle = ratingAt(middle);
  EXPECT_EQ(detector.NextExposureLevel(atMiddle, 50, 50, true), -1) << "rating " << atMiddle;

  // Ratings measure the sensor's light; a higher level has less exposure.
  const int32_t over = ratingAt(middle * 3);
  const int32_t overLevel = detector.NextExposureLevel(over, 50, 50, true);
  EXPECT_GT(over, atMiddle);
  EXPECT_GT(overLevel, 50) << "rating " << over;

  const int32_t under = ratingAt(middle / 4);
  const int32_t underLevel = detector.NextExposureLevel(under, 50, 50, true);
  EXPECT_LT(under, atMiddle);
  EXPECT_GE(underLevel, 0);
  EXPECT_LT(underLevel, 50) << "rating " << under;
  std::printf("ratings: middle %d, 3x %d (level %d), 1/4 %d (level %d)\n", atMiddle, over, overLevel, under,
              underLevel);
}

}  // namespace
}  // namespace ridgekit::detect
