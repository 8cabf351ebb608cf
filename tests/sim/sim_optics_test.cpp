// The simulated readers' optics: invertible, inside the sensor window, different
// per reader, and the calibration record in reader memory carries a valid CRC.
#include "sim/sim_optics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "reader/calibration_record.h"
#include "sim/sim_frame.h"
#include "tests/support/transport_fixture.h"

namespace ridgekit::sim {
namespace {

// Ten readers, indices 0 to 9, each checked on frame size, window fit and a glass-to-sensor round
// trip over a grid from (0, 0) to (300, 400) in steps of 10.
TEST(SimOpticsTest, EveryReaderSeesTheWholeGlassInsideItsWindow) {
  std::set<long> corners;
  for (uint32_t index = 0; index < 10; ++index) {
    const OpticsModel o = opticsForReader(index);
    SCOPED_TRACE(index);
    EXPECT_LE(o.rawWidth, 1400);
    EXPECT_LE(o.rawHeight, 1000);
    EXPECT_LE(o.windowX + o.rawWidth, kSensorArrayWidth);
    EXPECT_LE(o.windowY + o.rawHeight, kSensorArrayHeight);
    for (int r = 0; r <= 40; ++r) {
      for (int c = 0; c <= 30; ++c) {
        double x, y, u, v;
        o.glassToSensor(10.0 * c, 10.0 * r, x, y);
        // The point must land more than one pixel from the low edges and more than two from the
        // high edges, so it falls strictly inside the raw frame.
        ASSERT_GT(x, 1.0);
        ASSERT_LT(x, o.rawWidth - 2.0);
        ASSERT_GT(y, 1.0);
        ASSERT_LT(y, o.rawHeight - 2.0);
        // Mapping back must succeed and return the glass point within 1e-3.
        ASSERT_TRUE(o.sensorToGlass(x, y, u, v));
        ASSERT_NEAR(u, 10.0 * c, 1e-3);
        ASSERT_NEAR(v, 10.0 * r, 1e-3);
      }
    }
    for (double u : {0.0, 300.0}) {
      // The four glass corners are checked.
      for (double v : {0.0, 400.0}) EXPECT_GT(shadingValue(o, u, v), 0) << "the compensation can undo the vignetting";
    }
    double x, y;
    o.glassToSensor(0.0, 0.0, x, y);
    // The corner is rounded to sixteenths of a pixel and packed into one key. y is below 998, so y
    // x 16 stays under 16000 < 100000, and distinct (x, y) give distinct keys.
    corners.insert(std::lround(x * 16) * 100000 + std::lround(y * 16));
  }
  EXPECT_EQ(corners.size(), 10u) << "each reader has its own distortion";
}

class SimOpticsReader : public testsupport::TransportFixture {};

TEST_F(SimOpticsReader, TheBayStoresAValidCalibrationRecordAtAttach) {
  std::vector<uint8_t> record(reader::kCalibrationRecordSize);
  // Reads one record's worth of reader memory from offset 0; a return of 0 means the read
  // succeeded.
  ASSERT_EQ(transport.AccessMemory(0, record.data(), static_cast<uint32_t>(record.size()), false), 0);
  EXPECT_EQ(reader::storedCrc(record.data()), reader::computedCrc(record.data()));
  // The stored bytes must equal a freshly built record for reader 0's optics, not just carry a
  // matching CRC.
  EXPECT_EQ(record, makeCalibrationRecord(opticsForReader(0)));
  ASSERT_NE(bay.sensorAt(0), nullptr);
  EXPECT_EQ(bay.sensorAt(5), nullptr) << "nothing attached there";
}

TEST(SimSensorTest, SensorSettingsFollowTheRegistersAndFramesHaveTheirSize) {
  SimSensor sensor(opticsForReader(0));
  SensorSettings s{100, 100, 64, 48, 480, 96};
  const std::vector<uint8_t> frame = sensor.renderFrame(s, false, 1);
  // The third and fourth settings are the frame width and height: 64 x 48 gives 3072 bytes.
  EXPECT_EQ(frame.size(), 64u * 48u);
  s.width = 0;
  // A zero width yields an empty frame rather than an error.
  EXPECT_TRUE(sensor.renderFrame(s, false, 1).empty());
  // The same frame number gives the same noise; another frame other noise.
  s.width = 1400;
  s.height = 1000;
  // Full frame size, so the noise comparison covers every pixel.
  EXPECT_EQ(sensor.renderFrame(s, false, 2), sensor.renderFrame(s, false, 2));
  EXPECT_NE(sensor.renderFrame(s, false, 2), sensor.renderFrame(s, false, 3));
}

}  // namespace
}  // namespace ridgekit::sim
