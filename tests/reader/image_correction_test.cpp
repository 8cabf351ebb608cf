// From raw sensor frames to the output image: the mosaic, the flip, the remap,
// the post-processing, and the whole road through the physically simulated
// reader, which must come back close to the image that lay on its glass.
#include "reader/image_correction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numeric>

#include "reader/calibration.h"
#include "reader/device_calibration.h"
#include "reader/shading_image.h"
#include "reader/status_codes.h"
#include "sim/finger.h"
#include "sim/impression.h"
#include "sim/sim_frame.h"
#include "sim/sim_random.h"
#include "tests/support/sensor_window.h"
#include "tests/support/transport_fixture.h"

namespace ridgekit::reader {
namespace {

using testsupport::SimFixture;

// Deterministic for a given seed, so a failing size always reproduces the same frame.
std::vector<uint8_t> randomBytes(std::size_t n, uint64_t seed) {
  sim::Random r(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(r.below(256));
  return v;
}

TEST(MosaicTest, MatchesTheInPlacePassAndFlips) {
  for (const auto& [w, h] : {std::pair{7, 5}, std::pair{8, 6}, std::pair{2, 2}}) {
    std::vector<uint8_t> frame = randomBytes(static_cast<std::size_t>(w * h), static_cast<uint64_t>(w * 100 + h));
    // The pass as the reader family defines it, in place.
    std::vector<uint8_t> ref = frame;
    // Row-major accessor into the reference copy, indexed as (y, x).
    const auto P = [&](int y, int x) -> uint8_t& { return ref[static_cast<std::size_t>(y * w + x)]; };
    for (int y = 0; y + 1 < h; ++y) {
      for (int x = 0; x + 1 < w; ++x) {
        // Averages one diagonal of the 2x2 block: the main diagonal when x and y have the same
        // parity, otherwise the anti-diagonal, rounding half up. For example, 10 + 13 gives (23 +
        // 1) >> 1 = 12. Moving left to right, each block reads row y + 1 and column x + 1 before
        // they are overwritten.
        const int s = ((x & 1) == (y & 1)) ? P(y, x) + P(y + 1, x + 1) : P(y, x + 1) + P(y + 1, x);
        P(y, x) = static_cast<uint8_t>((s + 1) >> 1);
      }
      // The last column, which starts no block, copies its left neighbour.
      P(y, w - 1) = P(y, w - 2);
    }
    // The last row copies the row above it. In the 2x2 case, only one block is computed before
    // these copies.
    for (int x = 0; x < w; ++x) P(h - 1, x) = P(h - 2, x);

    std::vector<uint8_t> unflipped(frame.size());
    // The unflipped result goes to the separate buffer, while frame is flipped in place.
    mosaicToGreyAndFlip(frame.data(), w, h, unflipped.data());
    EXPECT_EQ(unflipped, ref) << w << "x" << h;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // Frame row y must equal reference row h - 1 - y: a vertical flip.
        ASSERT_EQ(frame[static_cast<std::size_t>(y * w + x)], ref[static_cast<std::size_t>((h - 1 - y) * w + x)]);
      }
    }
  }
}

// A lattice map with its origin at (x0, y0): output (col, row) reads raw (col + x0, row + y0).
CorrectionMaps latticeMaps(int32_t x0, int32_t y0, int32_t width, int32_t height) {
  // Control points are placed every 10 raw pixels, shifted by (x0, y0). The shading is filled with
  // 240 everywhere.
  DecodedCalibration d;
  d.rawWidth = static_cast<uint16_t>(width);
  d.rawHeight = static_cast<uint16_t>(height);
  for (int32_t r = 0; r < kControlRows; ++r) {
    for (int32_t c = 0; c < kControlCols; ++c) {
      d.points[static_cast<std::size_t>(r * kControlCols + c)] = {static_cast<float>(10 * c + x0),
                                                                  static_cast<float>(10 * r + y0)};
    }
  }
  d.shading.fill(240);
  CorrectionMaps maps;
  maps.build(d);
  return maps;
}

TEST(ProcessRawFrameTest, WithoutPostProcessingTheOutputIsTheRemappedFrame) {
  const int32_t w = 340, h = 430;
  const std::vector<uint8_t> raw = randomBytes(static_cast<std::size_t>(w * h), 7);
  CorrectionMaps maps = latticeMaps(13, 21, w, h);
  maps.postProcess = false;
  std::vector<uint8_t> out(120000);
  ProcessRawFrame(maps, raw.data(), out.data());
  for (int32_t row = 0; row < 400; ++row) {
    for (int32_t col = 0; col < 300; ++col) {
      // At offset (13, 21), the largest read is raw (312, 420), which stays inside the 340 x 430
      // frame.
      ASSERT_EQ(out[static_cast<std::size_t>(row * 300 + col)],
                raw[static_cast<std::size_t>((row + 21) * w + col + 13)]);
    }
  }
  // With post-processing on a neutral shading, a flat frame is only inverted.
  const std::vector<uint8_t> flat(static_cast<std::size_t>(w * h), 40);
  maps.postProcess = true;
  ProcessRawFrame(maps, flat.data(), out.data());
  // 255 - 40 = 215.
  for (uint8_t v : out) ASSERT_EQ(v, 215);
}

TEST(ProcessRawFrameTest, HalfwayPositionsInterpolate) {
  DecodedCalibration d;
  d.rawWidth = 400;
  d.rawHeight = 500;
  for (int32_t r = 0; r < kControlRows; ++r) {
    for (int32_t c = 0; c < kControlCols; ++c) {
      // The half-pixel shift places output (0,0) at raw (0.5, 0.5), between raw (0,0), (1,0) and
      // two zeros on the next row.
      d.points[static_cast<std::size_t>(r * kControlCols + c)] = {static_cast<float>(10 * c) + 0.5f,
                                                                  static_cast<float>(10 * r) + 0.5f};
    }
  }
  CorrectionMaps maps;
  maps.build(d);
  maps.postProcess = false;
  std::vector<uint8_t> raw(400 * 500, 0);
  raw[0] = 100;  // raw (0,0): the output pixel (0,0) sits halfway between it and three zeros
  raw[1] = 200;
  std::vector<uint8_t> out(120000);
  ProcessRawFrame(maps, raw.data(), out.data());
  // The weights are 512 out of 1024 on each axis. Across the row, (100*512 + 200*512) >> 10 = 150.
  // Down the column, mixing 150 with the zero row gives 150*512 >> 10 = 75.
  EXPECT_EQ(out[0], ((100 * 512 + 200 * 512) >> 10) * 512 >> 10);
}

TEST(SharpeningTest, NeverChangesTheBorderAndDeepensRidges) {
  std::vector<uint8_t> image = randomBytes(120000, 11);
  const std::vector<uint8_t> before = image;
  sharpenRidges(image.data(), 300, 400);
  for (int32_t x = 0; x < 300; ++x) {
    ASSERT_EQ(image[static_cast<std::size_t>(x)], before[static_cast<std::size_t>(x)]);
    ASSERT_EQ(image[static_cast<std::size_t>(399 * 300 + x)], before[static_cast<std::size_t>(399 * 300 + x)]);
  }
  for (int32_t y = 0; y < 400; ++y) {
    ASSERT_EQ(image[static_cast<std::size_t>(y * 300)], before[static_cast<std::size_t>(y * 300)]);
    ASSERT_EQ(image[static_cast<std::size_t>(y * 300 + 299)], before[static_cast<std::size_t>(y * 300 + 299)]);
  }
  // Horizontal stripes: a bright row between dark rows gets brighter, a dark one darker.
  std::vector<uint8_t> stripes(120000);
  for (int32_t y = 0; y < 400; ++y) {
    // Every fourth row, starting at row 1, is 180 and the rest are 100, so rows 1, 5, 9 and so on
    // are isolated bright ridges.
    for (int32_t x = 0; x < 300; ++x) stripes[static_cast<std::size_t>(y * 300 + x)] = (y % 4 == 1) ? 180 : 100;
  }
  sharpenRidges(stripes.data(), 300, 400);
  // Peak: up and down differences 80, capped at 30: w = 20, +10.
  EXPECT_EQ(stripes[5 * 300 + 10], 190);
  // Row 6 is dark below a brightened peak: trough only if all three up differences are <= -11.
  EXPECT_LE(stripes[6 * 300 + 10], 100);
}

// --- The whole road through the simulated reader --------------------------------------------

class PhysicalReader : public SimFixture {
 protected:
  // Attaches a reader with the optics of simulated reader `index`, opens a transport on it
  // and sets the calibrated window, the nominal exposure and the calibrated gain.
  void open(uint16_t index) {
    reader = bay.attach(index);
    sensor = bay.sensorAt(index);
    ASSERT_NE(sensor, nullptr);
    ASSERT_EQ(transport.OpenReader(index, false), 0);
    uint32_t address = 55, block = 76800;
    transport.SetSensorBusAddress(&address);
    transport.SetBlockSize(&block);
    const sim::OpticsModel& o = sensor->optics();
    // The window and exposure are set from the optics before the calibration is loaded and the
    // maps are built.
    reader::WriteSensorWindow(transport, o.windowX, o.windowY, o.rawWidth, o.rawHeight);
    testsupport::writeExposureAndGain(transport, o.nominalExposure, static_cast<uint8_t>(sim::kUnityGain));
    maps.postProcess = true;
    holder = std::make_unique<CalibrationHolder>(transport);
    ASSERT_TRUE(holder->LoadCalibration(reader->identifier()));
    maps.build(holder->calibration());
    // The fetcher is sized to the calibrated raw frame, not to the window written above.
    fetcher.setRawSize(holder->calibration().rawWidth, holder->calibration().rawHeight);
  }
  void TearDown() override { transport.CloseReader(); }

  static imagefile::GreyImage knownFinger(uint64_t seed) {
    const sim::Finger finger(seed);
    sim::Random random(seed);
    sim::ImpressionStyle style = sim::drawStyle(sim::Material::kLive, random);
    // With the noise removed, the rendered image depends only on the seed.
    style.noiseSigma = 0.0;
    imagefile::GreyImage image(400, 300);
    sim::renderImpression(finger, sim::Placement{}, style, seed, image);
    return image;
  }

  // Averages the absolute difference over the 300-wide, 400-tall image, minus margin pixels on
  // each side. A margin of 10 compares 280 x 380 pixels, and a margin of 0 compares all of them.
  static double meanAbsoluteError(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int32_t margin) {
    double sum = 0;
    int64_t n = 0;
    for (int32_t y = margin; y < 400 - margin; ++y) {
      for (int32_t x = margin; x < 300 - margin; ++x) {
        const auto at = static_cast<std::size_t>(y * 300 + x);
        sum += std::abs(a[at] - b[at]);
        ++n;
      }
    }
    return sum / static_cast<double>(n);
  }

  std::shared_ptr<sim::SimReader> reader;
  std::shared_ptr<sim::SimSensor> sensor;
  transport::DirectTransport transport;
  std::unique_ptr<CalibrationHolder> holder;
  CorrectionMaps maps;
  RawFrameFetcher fetcher;
};

TEST_F(PhysicalReader, ACorrectedFrameComesBackCloseToTheImageOnTheGlass) {
  // Three optics: plain, a smaller window with other warp, and one with the row falloff.
  const imagefile::GreyImage known = knownFinger(4242);
  for (const uint16_t index : {uint16_t{0}, uint16_t{1}, uint16_t{2}}) {
    SCOPED_TRACE(index);
    open(index);
    if (index == 1) {
      EXPECT_LT(sensor->optics().rawWidth, 1400) << "a smaller window";
    }
    if (index == 2) {
      EXPECT_NE(sensor->optics().rowThreshold, 0) << "the row falloff is on";
    }
    sensor->setGlassImage(known);
    reader->placeFinger();
    std::vector<uint8_t> out(120000);
    // The corrected frame, with sharpening, is written to out. The raw frame stays available
    // through rawBuffer().
    ASSERT_EQ(fetcher.FetchRawFrame(transport, maps, out.data(), false, true), ReaderStatusOk);
    const double withSharpening = meanAbsoluteError(out, known.pixels, 0);
    // Without the sharpening (which moves ridge levels on purpose) the error is that of the
    // geometry, the shading and the noise alone.
    maps.postProcess = false;
    // Repeats the correction by hand from the same raw frame, with no sharpening: a remap without
    // post-processing, then shading compensation, then inversion.
    std::vector<uint8_t> plain(120000);
    ProcessRawFrame(maps, fetcher.rawBuffer(), plain.data());
    compensateShading(plain.data(), maps.shading.data(), maps.rowThreshold);
    invertImage(plain.data(), plain.size());
    const double geometric = meanAbsoluteError(plain, known.pixels, 0);
    std::printf("reader %u: mean absolute error %.2f grey levels (%.2f before sharpening)\n", index, withSharpening,
                geometric);
    RecordProperty("mae_reader" + std::to_string(index), std::to_string(withSharpening));
    EXPECT_LT(geometric, 3.5);
    EXPECT_LT(withSharpening, 4.0);
    transport.CloseReader();
  }
}

TEST_F(PhysicalReader, BrightnessFollowsExposureAndGain) {
  open(0);
  sensor->setGlassImage(knownFinger(77));
  reader->placeFinger();
  const sim::OpticsModel& o = sensor->optics();
  // Writes the exposure and gain, fetches a frame with no output buffer, and returns the mean of
  // the raw bytes.
  const auto meanRaw = [&](uint32_t exposure, uint8_t gain) {
    testsupport::writeExposureAndGain(transport, exposure, gain);
    EXPECT_EQ(fetcher.FetchRawFrame(transport, maps, nullptr, false, false), ReaderStatusOk);
    const uint8_t* p = fetcher.rawBuffer();
    return std::accumulate(p, p + fetcher.rawSize(), 0.0) / fetcher.rawSize();
  };
  const auto gain = static_cast<uint8_t>(o.calibratedGain);
  const double nominal = meanRaw(o.nominalExposure, gain);
  const double doubled = meanRaw(o.nominalExposure * 2, gain);
  // Doubling the gain is capped at 255.
  const double doubledGain = meanRaw(o.nominalExposure, static_cast<uint8_t>(std::min(255, 2 * gain)));
  const double dark = meanRaw(o.nominalExposure / 20, gain);
  // Doubling either the exposure or the gain must raise the mean to more than 1.6 times its
  // nominal value, and a twentieth of the exposure must bring it below a tenth.
  EXPECT_GT(doubled, nominal * 1.6);
  EXPECT_GT(doubledGain, nominal * 1.6);
  EXPECT_LT(dark, nominal / 10);
  // Far over-exposed, everything lit saturates.
  meanRaw(8000, 255);  // the register's 13 bits hold at most 8191
  std::size_t saturated = 0;
  for (int32_t i = 0; i < fetcher.rawSize(); ++i) saturated += fetcher.rawBuffer()[i] == 255 ? 1u : 0u;
  // More than half of the raw pixels must read exactly 255.
  EXPECT_GT(saturated, static_cast<std::size_t>(fetcher.rawSize()) / 2);
}

TEST_F(PhysicalReader, WithoutAFingerTheGlassIsEmptyAndFramesTakeTheirExposureTime) {
  open(3);
  const sim::OpticsModel& o = sensor->optics();
  std::vector<uint8_t> out(120000);
  const uint32_t start = platform::tickCount();
  ASSERT_EQ(fetcher.FetchRawFrame(transport, maps, out.data(), false, true), ReaderStatusOk);
  // On the simulated clock, a fetch takes the readout time plus a tenth of the exposure value.
  EXPECT_EQ(platform::tickCount() - start, o.readoutMs + o.nominalExposure / 10);
  const double mean = std::accumulate(out.begin(), out.end(), 0.0) / 120000.0;
  EXPECT_NEAR(mean, sim::kEmptyGlassGrey, 3.0);
  double var = 0;
  for (uint8_t v : out) var += (v - mean) * (v - mean);
  // A standard deviation below 3 grey levels across the whole image.
  EXPECT_LT(std::sqrt(var / 120000.0), 3.0) << "flat: the shading is compensated";
}

TEST_F(PhysicalReader, FetchFailuresGiveReaderCodes) {
  open(0);
  std::vector<uint8_t> out(120000);
  reader->failRequest(0x11);  // the sensor switch
  EXPECT_EQ(fetcher.FetchRawFrame(transport, maps, out.data(), false, true), ReaderStatusFailed);
  reader->failRequest(0x01);  // the image read's start
  // The two failed requests map to different codes: a failure at the switch gives
  // ReaderStatusFailed, and a failure at the read's start gives ReaderStatusRequestFailed.
  EXPECT_EQ(fetcher.FetchRawFrame(transport, maps, out.data(), false, true), ReaderStatusRequestFailed);
  EXPECT_FALSE(reader->sensorSwitch()) << "the sensor is switched off after a failed read";
}

}  // namespace
}  // namespace ridgekit::reader

namespace ridgekit::reader {
namespace {

class DeviceCalibrationTest : public testsupport::TransportFixture {};

TEST_F(DeviceCalibrationTest, InitialiseLoadsBuildsAndSizesForTheRecord) {
  uint32_t address = 55, block = 76800;
  transport.SetSensorBusAddress(&address);
  transport.SetBlockSize(&block);
  DeviceCalibration calibration(transport);
  calibration.setPostProcess(true);
  ASSERT_TRUE(calibration.Initialise(reader->identifier()));
  const sim::OpticsModel& o = bay.sensorAt(0)->optics();
  EXPECT_EQ(calibration.frames().rawWidth(), o.rawWidth);
  EXPECT_EQ(calibration.frames().rawHeight(), o.rawHeight);
  EXPECT_FALSE(calibration.maps().geometry.empty());
  // The entry at index 255 of the level table is 511.
  EXPECT_EQ(levelTable()[255], 511u);
  reader::WriteSensorWindow(transport, o.windowX, o.windowY, o.rawWidth, o.rawHeight);
  testsupport::writeExposureAndGain(transport, o.nominalExposure, static_cast<uint8_t>(sim::kUnityGain));
  bay.sensorAt(0)->setFinger(9, sim::Placement{});
  reader->placeFinger();
  std::vector<uint8_t> out(120000);
  ASSERT_EQ(calibration.FetchRawFrame(out.data(), false, true), ReaderStatusOk);
  int dark = 0;
  // Counts output pixels darker than 110. More than 5000 of them shows that the finger's ridges
  // came through the correction.
  for (uint8_t v : out) dark += v < 110 ? 1 : 0;
  EXPECT_GT(dark, 5000) << "ridges of the placed finger";

  // A reader whose memory cannot be read leaves the calibration as it was.
  reader->failRequest(0x08, 1, 1000);
  // Removing the cached record forces Initialise to read the reader's memory, which now fails.
  std::filesystem::remove(calibrationCachePath(reader->identifier(), false));
  EXPECT_FALSE(calibration.Initialise(reader->identifier()));
  // After the failed Initialise, the frames keep the raw width loaded by the first one.
  EXPECT_EQ(calibration.frames().rawWidth(), o.rawWidth);
}

}  // namespace
}  // namespace ridgekit::reader
