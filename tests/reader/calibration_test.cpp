// Loading the calibration record (cache file, reader memory, CRC, attempts),
// decoding it, and the geometry map and shading image built from it.
#include "reader/calibration.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "platform/files.h"
#include "reader/geometry_map.h"
#include "reader/image_correction.h"
#include "reader/shading_image.h"
#include "sim/sim_optics.h"
#include "tests/support/temp_folder.h"
#include "tests/support/transport_fixture.h"

namespace ridgekit::reader {
namespace {

using testsupport::TransportFixture;

// The control request code that fullReads() looks for when it counts memory reads in the recorded
// traffic.
constexpr uint8_t kMemoryReadRequest = 0x08;

// 0x31C3 is the standard CRC-16/XMODEM check value for the nine ASCII digits. An empty input
// passed as a null pointer must give 0.
TEST(CalibrationRecordTest, CrcIsXmodem) {
  const char* text = "123456789";
  EXPECT_EQ(crc16Xmodem(reinterpret_cast<const uint8_t*>(text), 9), 0x31C3);
  EXPECT_EQ(crc16Xmodem(nullptr, 0), 0);
}

TEST(CalibrationRecordTest, DecodesEveryFieldOfTheSimulatedRecord) {
  sim::OpticsModel optics = sim::opticsForReader(3);
  // The simulator encodes the optics of reader 3 into a full-size record, so each decoded field
  // can be compared with the value it came from.
  const std::vector<uint8_t> record = sim::makeCalibrationRecord(optics);
  ASSERT_EQ(record.size(), kCalibrationRecordSize);
  // The simulated record carries a stored CRC that matches its contents.
  EXPECT_EQ(storedCrc(record.data()), computedCrc(record.data()));
  DecodedCalibration d;
  ASSERT_TRUE(decodeCalibrationRecord(record.data(), d));
  EXPECT_EQ(d.stamp, optics.stamp);
  EXPECT_EQ(d.windowX, optics.windowX);
  EXPECT_EQ(d.windowY, optics.windowY);
  EXPECT_EQ(d.rawWidth, optics.rawWidth);
  EXPECT_EQ(d.rawHeight, optics.rawHeight);
  EXPECT_EQ(d.baseExposure, optics.baseExposure);
  EXPECT_EQ(d.calibValueA, optics.calibValueA);
  EXPECT_EQ(d.calibratedGain, optics.calibratedGain);
  EXPECT_EQ(d.rowThreshold, optics.rowThreshold);
  EXPECT_EQ(d.flag81(), optics.flag81);
  EXPECT_EQ(d.crc, storedCrc(record.data()));
  // The level table's ninth bit comes from the bit field, most significant bit first.
  EXPECT_EQ(d.levels[0], 0);
  // Index 255 holds 511, the top of a nine-bit range. The loop below checks each neighbouring
  // pair, so the table never steps down between 0 and 511.
  EXPECT_EQ(d.levels[255], 511);
  for (std::size_t k = 1; k < 256; ++k) EXPECT_GE(d.levels[k], d.levels[k - 1]) << k;
  double x, y;
  optics.glassToSensor(100.0, 250.0, x, y);
  // Control point (25, 10) is expected at the sensor position of glass point (100, 250). Points
  // therefore lie 10 glass units apart, with the second index along x. The decoded coordinates may
  // differ from the model by at most 1/256.
  EXPECT_NEAR(d.point(25, 10).x, x, 1.0 / 256);
  EXPECT_NEAR(d.point(25, 10).y, y, 1.0 / 256);
}

TEST(CalibrationRecordTest, TheLevelTableOfTheLastStoreWins) {
  // storeLevelTable keeps one shared table that levelTable() reads back. Storing b after a must
  // replace all 256 entries, and the value 300 shows that entries above 255 are kept whole.
  DecodedCalibration a, b;
  a.levels.fill(7);
  b.levels.fill(300);
  storeLevelTable(a);
  storeLevelTable(b);
  EXPECT_EQ(levelTable()[0], 300u);
  EXPECT_EQ(levelTable()[255], 300u);
}

TEST(CalibrationRecordTest, RefusesARawSizeTheSensorCannotDeliver) {
  std::vector<uint8_t> record = sim::makeCalibrationRecord(sim::OpticsModel{});
  DecodedCalibration d;
  const struct {
    uint16_t width, height;
    bool ok;
  } cases[] = {{1400, 1000, true},  {2, 2, true},    {1401, 1000, false},
               {1400, 1001, false}, {0, 500, false}, {1, 500, false}};
  for (const auto& c : cases) {
    // Width and height are 16-bit little-endian fields at bytes 10-11 and 12-13. The CRC is left
    // stale, so the decode judges the size alone. It accepts sizes from 2 x 2 up to 1400 x 1000
    // and refuses one past either limit or a side below 2.
    record[10] = static_cast<uint8_t>(c.width);
    record[11] = static_cast<uint8_t>(c.width >> 8);
    record[12] = static_cast<uint8_t>(c.height);
    record[13] = static_cast<uint8_t>(c.height >> 8);
    EXPECT_EQ(decodeCalibrationRecord(record.data(), d), c.ok) << c.width << " x " << c.height;
  }
}

// --- Geometry map ------------------------------------------------------------------------

DecodedCalibration lattice(float x0, float y0, uint16_t width = 1400, uint16_t height = 1000) {
  // Builds a calibration whose control points form a regular grid 10 units apart, starting at (x0,
  // y0), with the given raw frame size. All other fields keep their defaults.
  DecodedCalibration d;
  d.rawWidth = width;
  d.rawHeight = height;
  for (int32_t r = 0; r < kControlRows; ++r) {
    for (int32_t c = 0; c < kControlCols; ++c) {
      d.points[static_cast<std::size_t>(r * kControlCols + c)] = {static_cast<float>(10 * c) + x0,
                                                                  static_cast<float>(10 * r) + y0};
    }
  }
  return d;
}

TEST(GeometryMapTest, ARegularLatticeGivesExactMapValues) {
  // Every offset has a fraction that binary represents exactly (0.25, 0.5, 0.75, 1/256). The float
  // arithmetic is therefore exact, and map values can be compared for equality.
  for (const auto& [x0, y0] : {std::pair{0.0f, 0.0f}, std::pair{12.25f, 7.5f}, std::pair{500.75f, 301.00390625f}}) {
    const GeometryMap map = BuildGeometryMap(lattice(x0, y0));
    // The map holds one entry per output pixel (120000) and records the raw frame's stride and
    // height.
    ASSERT_EQ(map.mapX.size(), 120000u);
    EXPECT_EQ(map.rawStride, 1400);
    EXPECT_EQ(map.rawHeight, 1000);
    for (int32_t row = 0; row < kOutputHeight; ++row) {
      for (int32_t col = 0; col < kOutputWidth; ++col) {
        const auto at = static_cast<std::size_t>(row * kOutputWidth + col);
        // On this grid, output pixel (col, row) maps to raw position (col + x0, row + y0), scaled
        // by kMapScale and truncated. For example, col 3 with x0 = 12.25 expects kMapScale x
        // 15.25.
        ASSERT_EQ(map.mapX[at], static_cast<int32_t>(kMapScale * (static_cast<float>(col) + x0))) << row << "," << col;
        ASSERT_EQ(map.mapY[at], static_cast<int32_t>(kMapScale * (static_cast<float>(row) + y0))) << row << "," << col;
      }
    }
  }
}

TEST(GeometryMapTest, PositionsStayInsideTheFrameWhateverThePoints) {
  // Points far outside the frame, a degenerate (collapsed) cell and a folded one.
  DecodedCalibration d = lattice(1300.0f, 900.0f, 1400, 1000);
  for (int32_t c = 0; c < kControlCols; ++c) d.points[static_cast<std::size_t>(c)] = {5.0f, 5.0f};
  d.points[500] = {-4000.0f, 60000.0f};
  const GeometryMap map = BuildGeometryMap(d);
  for (std::size_t k = 0; k < map.mapX.size(); ++k) {
    ASSERT_GE(map.mapX[k], 0);
    ASSERT_GE(map.mapY[k], 0);
    // Shifting right by 10 gives the whole-pixel part. That pixel and the one after it must both
    // lie inside the raw frame, whatever the control points are.
    ASSERT_LT((map.mapX[k] >> 10) + 1, 1400) << k;
    ASSERT_LT((map.mapY[k] >> 10) + 1, 1000) << k;
  }
}

TEST(GeometryMapTest, NoFrameGivesNoMap) {
  // A raw frame of zero size, or one only one row high, yields an empty map.
  EXPECT_TRUE(BuildGeometryMap(lattice(0.0f, 0.0f, 0, 0)).empty());
  EXPECT_TRUE(BuildGeometryMap(lattice(0.0f, 0.0f, 1400, 1)).empty());
}

TEST(GeometryMapTest, DegenerateCornersGiveTheIdentity) {
  const ControlPoint p{3.0f, 4.0f};
  // With all four corners on one point the square-to-quad projection is degenerate, and the test
  // requires the row-major identity matrix instead.
  const Projective h = squareToQuad(p, p, p, p);
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int k = 0; k < 9; ++k) EXPECT_EQ(h.h[k], identity[k]) << k;
}

// --- Shading ---------------------------------------------------------------------------

TEST(ShadingImageTest, GridNodesKeepTheirValuesAndCellsInterpolate) {
  DecodedCalibration d;
  for (int32_t n = 0; n < kShadingGridRows; ++n) {
    for (int32_t k = 0; k < kShadingGridCols; ++k) {
      // Node (n, k) holds k + n, so values rise by one per node along a row and down a column.
      d.shading[static_cast<std::size_t>(n * kShadingGridCols + k)] = static_cast<uint8_t>(k + n);
    }
  }
  const std::vector<uint8_t> image = BuildShadingImage(d);
  ASSERT_EQ(image.size(), 120000u);
  for (int32_t n = 0; n < kShadingGridRows; ++n) {
    for (int32_t k = 0; k < kShadingGridCols; ++k) {
      // Node n falls on output row n x 404 / 100 and node k on column k x 302 / 150, by integer
      // division. Node (50, 75), for example, is pixel (202, 151) and must read 125.
      const int32_t row = n * 404 / 100, col = k * 302 / 150;
      ASSERT_EQ(image[static_cast<std::size_t>(row * 300 + col)], k + n) << n << "," << k;
    }
  }
  // Between nodes the values run monotonically along a row.
  for (int32_t col = 1; col < 300; ++col)
    EXPECT_GE(image[static_cast<std::size_t>(100 * 300 + col)], image[static_cast<std::size_t>(100 * 300 + col - 1)]);
}

TEST(ShadingImageTest, CompensationLiftsByTheShadingAndTheRowTerm) {
  std::vector<uint8_t> shading(120000, 240);
  std::vector<uint8_t> image(120000, 100);
  // Shading of 240 and above adds nothing. Below it the lift is image x (240 - shading) / 255, so
  // shading 0 takes 100 to 194 and shading 120 takes it to 147.
  shading[0] = 250;  // at or above 240: no lift
  shading[1] = 0;    // the largest lift: 100 + 100 x 240 / 255
  shading[2] = 120;
  compensateShading(image.data(), shading.data(), 0);
  EXPECT_EQ(image[0], 100);
  EXPECT_EQ(image[1], 100 + 100 * 240 / 255);
  EXPECT_EQ(image[2], 100 + 100 * 120 / 255);
  EXPECT_EQ(image[3], 100);

  std::fill(image.begin(), image.end(), uint8_t{100});
  // With row threshold 300, rows up to and including 300 get no row term. Row 399, 99 rows past
  // it, gets (99 x 80 x 5 / 10) >> 8 = 15 on top of 100, while its shading of 240 adds nothing.
  compensateShading(image.data(), shading.data(), 300);
  EXPECT_EQ(image[300 * 300 + 5], 100) << "row threshold itself unchanged";
  EXPECT_EQ(image[399 * 300 + 5], 100 + ((99 * 80 * 5 / 10) >> 8));
  std::fill(image.begin(), image.end(), uint8_t{250});
  std::fill(shading.begin(), shading.end(), uint8_t{0});
  compensateShading(image.data(), shading.data(), 0);
  // 250 plus the full lift of 235 exceeds 255, so the result saturates at 255 instead of wrapping.
  EXPECT_EQ(image[777], 255) << "clamped";
}

TEST(ShadingImageTest, TheFusedPassEqualsCompensationThenInversion) {
  std::vector<uint8_t> image(120000), shading(120000);
  // A fixed-seed linear congruential generator fills both buffers from different bytes of each
  // state. The comparison then covers many value pairs and repeats identically on every run.
  uint32_t state = 12345;
  for (std::size_t i = 0; i < image.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    image[i] = static_cast<uint8_t>(state >> 24);
    shading[i] = static_cast<uint8_t>(state >> 16);
  }
  // Threshold 0 puts every row but the first past the threshold, while 250 leaves most rows below
  // it. Both paths of the fused pass are therefore compared.
  for (uint16_t threshold : {uint16_t{0}, uint16_t{250}}) {
    std::vector<uint8_t> separate = image, fused = image;
    compensateShading(separate.data(), shading.data(), threshold);
    invertImage(separate.data(), separate.size());
    compensateShadingAndInvert(fused.data(), shading.data(), threshold);
    EXPECT_EQ(fused, separate) << threshold;
  }
}

// --- Loading ---------------------------------------------------------------------------

class CalibrationLoad : public TransportFixture {
 protected:
  void SetUp() override {
    // Seeds the simulated reader's memory with a good record at the calibration address. The
    // recorded traffic is then cleared, so each test counts only its own requests. path is where
    // LoadCalibration caches the record for this reader.
    TransportFixture::SetUp();
    optics = sim::opticsForReader(0);
    record = sim::makeCalibrationRecord(optics);
    reader->writeMemory(sim::kSimCalibrationAddress, record.data(), static_cast<uint32_t>(record.size()));
    reader->clearTraffic();
    path = calibrationCachePath(reader->identifier(), false);
  }
  // Full-record reads of reader memory: 22939 bytes come in six requests.
  std::size_t fullReads() const {
    std::size_t n = 0;
    for (const auto& r : reader->controlTraffic()) {
      // Only inbound memory reads with index 0x2000 and length 4096 are counted. The expected
      // counts of 1 and 3 show this is one request per full-record read, and the two-byte stamp
      // read is not counted.
      if (r.request == kMemoryReadRequest && r.direction == 1 && r.index == 0x2000 && r.length == 4096) ++n;
    }
    return n;
  }

  sim::OpticsModel optics;
  std::vector<uint8_t> record;
  std::string path;
};

TEST_F(CalibrationLoad, FirstLoadReadsTheReaderAndWritesTheCache) {
  CalibrationHolder holder(transport);
  // The first load finds no cache file. It reads the whole record from the reader once, keeps the
  // record and its CRC, and writes it unchanged to a file named from the reader's identifier.
  ASSERT_TRUE(holder.LoadCalibration(reader->identifier()));
  EXPECT_EQ(holder.source(), CalibrationSource::kReader);
  EXPECT_TRUE(holder.crcMatched());
  EXPECT_EQ(fullReads(), 1u);
  EXPECT_EQ(holder.lastReaderRecord(), record);
  EXPECT_EQ(holder.lastReaderCrc(), storedCrc(record.data()));
  EXPECT_EQ(holder.calibration().rawWidth, optics.rawWidth);
  EXPECT_EQ(testsupport::readBytes(path), record);
  EXPECT_EQ(std::filesystem::path(path).filename().string(), "calibration-RKSIM0000000000.rkcal");

  // The next load takes the cache: only the stamp is read from the reader.
  reader->clearTraffic();
  CalibrationHolder again(transport);
  ASSERT_TRUE(again.LoadCalibration(reader->identifier()));
  EXPECT_EQ(again.source(), CalibrationSource::kCache);
  EXPECT_EQ(fullReads(), 0u);
  ASSERT_EQ(reader->controlTraffic().size(), 1u);
  EXPECT_EQ(reader->controlTraffic()[0].length, 2u);
  EXPECT_EQ(again.calibration().stamp, optics.stamp);
}

TEST_F(CalibrationLoad, AStaleOrShortCacheIsIgnoredAndRewritten) {
  struct Case {
    const char* what;
    std::vector<uint8_t> cache;
  };
  // None of these caches may be used. The cases are: a different stamp, a file one byte short or
  // long, a record whose CRC matches but whose raw width of 1535 exceeds 1400, and the right stamp
  // with a corrupted body.
  std::vector<uint8_t> stale = record;
  stale[0] ^= 0x55;  // another stamp: the reader was recalibrated
  stale[10] = 0x10;  // and its record differs
  std::vector<uint8_t> shortFile(record.begin(), record.end() - 1);
  std::vector<uint8_t> longFile = record;
  longFile.push_back(0);
  std::vector<uint8_t> undecodable = record;
  undecodable[10] = 0xFF;  // raw width 0x05FF
  undecodable[11] = 0x05;
  const uint16_t crc = computedCrc(undecodable.data());  // a valid CRC: only the decode refuses it
  // The CRC sits in the record's last two bytes, low byte first.
  undecodable[22937] = static_cast<uint8_t>(crc);
  undecodable[22938] = static_cast<uint8_t>(crc >> 8);
  std::vector<uint8_t> damaged = record;
  damaged[9000] ^= 0x40;  // same stamp, but its CRC no longer matches
  const Case cases[] = {
      {"stale", stale}, {"short", shortFile}, {"long", longFile}, {"undecodable", undecodable}, {"damaged", damaged}};
  for (const Case& c : cases) {
    // After each bad cache the holder falls back to one full read from the reader. It overwrites
    // the cache with the good record, which the next case then replaces again.
    platform::writeFileAtomically(path, c.cache.data(), c.cache.size());
    reader->clearTraffic();
    CalibrationHolder holder(transport);
    ASSERT_TRUE(holder.LoadCalibration(reader->identifier())) << c.what;
    EXPECT_EQ(holder.source(), CalibrationSource::kReader) << c.what;
    EXPECT_EQ(fullReads(), 1u) << c.what;
    EXPECT_EQ(holder.calibration().rawWidth, optics.rawWidth) << c.what;
    EXPECT_EQ(testsupport::readBytes(path), record) << c.what;
  }
}

TEST_F(CalibrationLoad, ACrcThatNeverMatchesIsUsedThreeReadsLaterButNotCached) {
  std::vector<uint8_t> corrupt = record;
  corrupt[7000] ^= 0x01;  // one flipped bit in the control points
  // The corrupted record replaces the good one in reader memory, so every full read returns the
  // same CRC mismatch.
  reader->writeMemory(sim::kSimCalibrationAddress, corrupt.data(), static_cast<uint32_t>(corrupt.size()));
  CalibrationHolder holder(transport);
  ASSERT_TRUE(holder.LoadCalibration(reader->identifier()));
  // Three full reads are tried. When none matches, the last record read is still decoded and used,
  // but crcMatched stays false and nothing is written to the cache.
  EXPECT_EQ(fullReads(), 3u);
  EXPECT_FALSE(holder.crcMatched());
  EXPECT_EQ(holder.lastReaderRecord(), corrupt);
  EXPECT_EQ(holder.calibration().rawWidth, optics.rawWidth);
  EXPECT_FALSE(std::filesystem::exists(path)) << "a record that failed its CRC must not be cached";

  // An older cache stays as it was (it is stale: the stamp differs).
  std::vector<uint8_t> old = record;
  old[0] ^= 1;
  platform::writeFileAtomically(path, old.data(), old.size());
  // The stale cache forces a read from the reader. With the CRC still failing, the existing file
  // must stay byte for byte as it was.
  CalibrationHolder again(transport);
  ASSERT_TRUE(again.LoadCalibration(reader->identifier()));
  EXPECT_EQ(again.source(), CalibrationSource::kReader);
  EXPECT_EQ(testsupport::readBytes(path), old);
}

TEST_F(CalibrationLoad, AMatchOnALaterAttemptIsCached) {
  // The first attempt's memory read fails, the second reads a good record.
  reader->failRequest(kMemoryReadRequest, 1, 1);
  CalibrationHolder holder(transport);
  ASSERT_TRUE(holder.LoadCalibration(reader->identifier()));
  // The retry that matches both sets crcMatched and writes the cache.
  EXPECT_TRUE(holder.crcMatched());
  EXPECT_EQ(testsupport::readBytes(path), record);
}

TEST_F(CalibrationLoad, FailsWhenTheLastMemoryReadFails) {
  // Every request of the full reads fails: three attempts, then failure.
  reader->failRequest(kMemoryReadRequest, 1, 1000);
  CalibrationHolder holder(transport);
  // When every attempt fails, the holder stays unloaded and no cache file is created.
  EXPECT_FALSE(holder.LoadCalibration(reader->identifier()));
  EXPECT_FALSE(holder.loaded());
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(CalibrationLoad, TheIdentifierCannotNameAnotherFolder) {
  // Each '.' and '/' in the identifier becomes '_', so the file lands in the same folder as any
  // other reader's cache.
  const std::string p = calibrationCachePath("../../x/y", false);
  EXPECT_EQ(std::filesystem::path(p).parent_path(), std::filesystem::path(path).parent_path());
  EXPECT_EQ(std::filesystem::path(p).filename().string(), "calibration-______x_y.rkcal");
}

}  // namespace
}  // namespace ridgekit::reader
