/*
 * Tests the family's exposure and gain arithmetic as plain functions, then the sensor settings of
 * an opened FamilyDevice against a simulated reader. The function cases pin exact values for
 * ReferenceExposure, BuildExposureTable, StartExposure, BuildGainRamp and BuildResponseCurve, so
 * any change to rounding or breakpoints fails here. The SensorSettings fixture attaches a reader
 * at bay 0 and opens a device in SetUp. The tests then drive SetLevel, SetOption and
 * DeviceParameter and read back two things: what reached the simulated reader (exposure, gain,
 * parameter, claim owner) and what the device reports through GetLastStatus and GetOption.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "reader/exposure_table.h"
#include "reader/family_device.h"
#include "sim/sim_presence_frames.h"
#include "sim/sim_reader_protocol.h"
#include "tests/support/family_device_fixture.h"

namespace ridgekit::reader {
namespace {

using testsupport::FamilyDeviceFixture;

// --- Exposure table, gain ramp, response curve --------------------------------------------------

TEST(ExposureTable, ReferenceExposureFollowsTheFrameTime) {
  // d is the base exposure; in each case, t is the frame time in ms and e the expected reference
  // exposure.
  const uint32_t d = 1000;
  struct Case {
    uint32_t t;
    int32_t e;
  };
  const std::vector<Case> cases = {
      {100, 1000}, {115, 1000},  // fast frames: the base exposure
      {580, 250},  {900, 250},   // slow frames: the last factor
      {130, 900},                // on a breakpoint
      {145, 850},                // halfway between 900 (130 ms) and 800 (160 ms)
      {300, 553},                // 600 - (600 - 500) * (300 - 245) / (360 - 245), truncated
  };
  // On failure each case is reported by its frame time.
  for (const Case& c : cases) EXPECT_EQ(ReferenceExposure(c.t, d), c.e) << c.t;
  // Factor points round half up: 25 % of 1001 is 250.25 -> 250, 35 % of 1001 is 350.35 -> 350; 90 % of 5 is 4.5 -> 5.
  EXPECT_EQ(ReferenceExposure(600, 1001), 250);
  // With a base of 5 the rounding matters: truncating 4.5 would give 4 instead of 5.
  EXPECT_EQ(ReferenceExposure(130, 5), 5);
}

// The table runs from level 0 to level 100. Group values sit at multiples of 10 as ratio * E / 100
// in integer arithmetic, with linear steps between them.
TEST(ExposureTable, GroupsAndStepsForFastAndSlowFrames) {
  // 300 ms: the ratio set for fast frames (640 ... 60); E = 553.
  ExposureTable fast = BuildExposureTable(10, 6, 300, 1000);
  // E is ReferenceExposure(300, 1000) = 553, so the first entry is 640 * 553 / 100 = 3539.
  EXPECT_EQ(fast[0], 640u * 553 / 100);
  EXPECT_EQ(fast[100], 60u * 553 / 100);
  // Level 50 lies at group 5, whose ratio is 300.
  EXPECT_EQ(fast[50], 300u * 553 / 100);
  // Between groups: G[k] + (10 - j) * s with s = (G[k-1] - G[k]) / 10.
  const uint32_t g0 = 640u * 553 / 100;
  const uint32_t g1 = 570u * 553 / 100;
  // (3539 - 3152) / 10 = 38, truncated, so the steps between groups may not reach g0 exactly.
  const uint32_t s = (g0 - g1) / 10;
  for (uint32_t j = 1; j <= 9; ++j) EXPECT_EQ(fast[j], g1 + (10 - j) * s) << j;
  // The table never rises as the level increases.
  for (std::size_t i = 1; i < fast.size(); ++i) EXPECT_LE(fast[i], fast[i - 1]) << i;

  // 301 ms: the set for slow frames (180 ... 10).
  const int32_t e = ReferenceExposure(301, 1000);
  ExposureTable slow = BuildExposureTable(10, 6, 301, 1000);
  EXPECT_EQ(slow[0], 180u * static_cast<uint32_t>(e) / 100);
  EXPECT_EQ(slow[100], 10u * static_cast<uint32_t>(e) / 100);

  // Pairs other than the family's have no parameters.
  for (const auto& [type, kind] : std::vector<std::pair<int, int>>{{10, 5}, {6, 5}, {8, 6}}) {
    // Only the pair (10, 6) has ratios; these other pairs give an all-zero table.
    const ExposureTable zero = BuildExposureTable(type, kind, 200, 1000);
    for (uint32_t v : zero) EXPECT_EQ(v, 0u);
  }
  // StartExposure has its own list of pairs: (6, 5) gives 1000 even though its exposure table is
  // zero, and an unknown pair gives 0.
  EXPECT_EQ(StartExposure(10, 6), 500u);
  EXPECT_EQ(StartExposure(8, 1), 500u);
  EXPECT_EQ(StartExposure(6, 5), 1000u);
  EXPECT_EQ(StartExposure(4, 4), 0u);
}

TEST(GainRamp, RunsFromJustAboveLowToHigh) {
  // The ramp has 80 entries, starting one step of (high - low) / 80 above low and ending at high.
  const auto ramp = BuildGainRamp(64, 208);
  EXPECT_EQ(ramp[0], 65);  // 64 + 144 / 80 = 65.8
  EXPECT_EQ(ramp[79], 208);
  // The ramp never falls.
  for (std::size_t i = 1; i < ramp.size(); ++i) EXPECT_GE(ramp[i], ramp[i - 1]);
}

TEST(ResponseCurve, ExtrapolatesTheFirstFivePoints) {
  // Stored values start at index 5 of the result; with 100 and 90 stored, a difference of 10,
  // index 4 is 130 and index 0 is 250.
  std::array<uint16_t, kResponseCurveStored> stored{};
  stored[0] = 100;
  stored[1] = 90;
  const auto points = BuildResponseCurve(stored);
  EXPECT_EQ(points[5], 100);
  EXPECT_EQ(points[6], 90);
  EXPECT_EQ(points[4], 130);
  EXPECT_EQ(points[0], 250);
  stored[0] = 10;
  stored[1] = 20;  // falling: 16-bit arithmetic wraps
  // 10 - 30 taken as uint16_t is 65516.
  EXPECT_EQ(BuildResponseCurve(stored)[4], static_cast<uint16_t>(10 - 30));
}

// --- Settings on an opened reader ---------------------------------------------------------------

class SensorSettings : public FamilyDeviceFixture {
 protected:
  // Each test starts with bay 0 opened through the fixture; a null device stops the test here.
  void SetUp() override {
    reader = bay.attach(0);
    device = open();
    ASSERT_NE(device, nullptr);
  }
  // A descending table like the family's: 1400 at level 0 down to 400 at level 100.
  static ExposureTable descendingTable() {
    ExposureTable t{};
    // 1400 - 10 * i: level 20 gives 1200, level 60 gives 800 and level 100 gives 400.
    for (int i = 0; i < kLevelCount; ++i) t[static_cast<std::size_t>(i)] = static_cast<uint32_t>(1400 - 10 * i);
    return t;
  }
  std::shared_ptr<sim::SimReader> reader;
  FamilyDevice* device = nullptr;
};

TEST_F(SensorSettings, LevelsApplyTheTableAndOutOfRangeChangesNothing) {
  // The override replaces the device's table before any level is set.
  device->overrideExposureTable(descendingTable());
  ASSERT_EQ(device->SetLevel(60), 0);
  // Level 60 is within the sensor's 1200, so the table entry 800 goes to the reader unchanged.
  EXPECT_EQ(reader->exposure(), 800u);
  // Levels outside 0..100 are refused and leave both the current level and the reader's exposure
  // as they were.
  EXPECT_EQ(device->SetLevel(101), ReaderStatusInvalidArgument);
  EXPECT_EQ(device->SetLevel(-1), ReaderStatusInvalidArgument);
  EXPECT_EQ(device->currentLevel(), 60);
  EXPECT_EQ(reader->exposure(), 800u);
  // Level 0: the largest exposure of the table, which is over the sensor's 1200; with
  // automatic gain it is capped at the first entry that fits (level 20, 1200) and gain
  // makes up the rest: 20 levels below it, gain (20 * 128 / 20) + 80 = 208.
  ASSERT_EQ(device->SetLevel(0), 0);
  EXPECT_EQ(reader->exposure(), 1200u);
  EXPECT_EQ(reader->gain(), 208);
  ASSERT_EQ(device->SetLevel(10), 0);
  // Level 10 is 10 levels below the cap at 20: 10 * 128 / 20 + 80 = 144.
  EXPECT_EQ(reader->gain(), (10 * 128 / 20) + 80);
  ReaderProperties p{};
  // The properties echo the stored level and the gain sent to the reader.
  device->GetProperties(&p);
  EXPECT_EQ(p.brightnessLevel, 10);
  EXPECT_EQ(p.gain, reader->gain());
}

TEST_F(SensorSettings, AutomaticGainCases) {
  // First fitting index 40, current level 20: gain (20 * 128 / 40) + 80 = 144.
  ExposureTable t{};
  // Entries 0 to 39 hold 5000, above 1200, so index 40 is the first entry that fits.
  for (int i = 0; i < kLevelCount; ++i) t[static_cast<std::size_t>(i)] = i < 40 ? 5000u : 1000u;
  device->overrideExposureTable(t);
  ASSERT_EQ(device->SetLevel(20), 0);
  EXPECT_EQ(reader->gain(), 144);
  EXPECT_EQ(reader->exposure(), 1000u) << "capped at the first fitting entry";
  // No entry fits: capped at entry 50 and then at 1200, gain 80.
  t.fill(3000);
  t[50] = 2500;
  device->overrideExposureTable(t);
  ASSERT_EQ(device->SetLevel(70), 0);
  EXPECT_EQ(reader->exposure(), 1200u);
  EXPECT_EQ(reader->gain(), 80);
  // Without automatic gain (id 110 with 0) the gain drops to the ramp's low end (the
  // calibrated gain) and stays.
  uint8_t low = 0;
  // This reads the ramp's low end, which is at least 64 on the opened reader.
  ASSERT_EQ(device->DeviceParameter(ReaderParamGetGainLow, &low), 0);
  EXPECT_GE(low, 64);
  uint8_t off = 0;
  // Writing 0 turns automatic gain off and sets the reader's gain to the low end at once.
  ASSERT_EQ(device->DeviceParameter(ReaderParamSetAutoGain, &off), 0);
  EXPECT_EQ(reader->gain(), low);
  ASSERT_EQ(device->SetLevel(70), 0);
  EXPECT_EQ(reader->gain(), low);
  EXPECT_EQ(reader->exposure(), 1200u);
  EXPECT_EQ(device->config().exposure, 3000u) << "the requested value is kept";
}

TEST_F(SensorSettings, OptionsByType) {
  struct Case {
    uint8_t type;
    uint8_t value;
    int32_t status;
  };
  const std::vector<Case> cases = {{ReaderOptionFrameCount, 25, ReaderStatusOk},
                                   {ReaderOptionCorrectGeometry, 0, ReaderStatusOk},
                                   {ReaderOptionIgnored2, 1, ReaderStatusOptionIgnored},
                                   {ReaderOptionIgnored3, 1, ReaderStatusOptionIgnored},
                                   {ReaderOptionIgnored4, 1, ReaderStatusOptionIgnored},
                                   {ReaderOption5, 1, ReaderStatusOk},
                                   {ReaderOption6, 1, ReaderStatusOk},
                                   {ReaderOption7, 1, ReaderStatusNotSupported},
                                   {ReaderOptionReapplyFrameCount, 0, ReaderStatusOk},
                                   {9, 1, ReaderStatusInvalidArgument},  // no option 9
                                   {ReaderOption20, 1, ReaderStatusNotSupported}};
  // SetOption returns nothing, so each outcome is read back through GetLastStatus.
  for (const Case& c : cases) {
    device->SetOption(c.type, c.value);
    EXPECT_EQ(device->GetLastStatus(), c.status) << int{c.type};
  }
  EXPECT_EQ(device->GetOption(ReaderOptionFrameCount), 10) << "frame count 25 is stored as 10";
  EXPECT_EQ(device->GetOption(ReaderOptionCorrectGeometry), 0);
  EXPECT_EQ(device->GetOption(ReaderOption5), 1);
  EXPECT_EQ(device->GetOption(ReaderOption6), 1);
  EXPECT_EQ(device->GetOption(9), ReaderOptionUnknown) << "no option 9";
  EXPECT_EQ(reader->claimOwner(), 0u) << "options 6 and 20 gave the reader back";
}

TEST_F(SensorSettings, DetectorQueryReportsTheDetectorAndOptionSixTakesItOut) {
  DetectorReport report;
  // The 0xEE fill shows that the query writes every field checked below.
  std::memset(&report, 0xEE, sizeof report);
  ASSERT_EQ(device->DeviceParameter(ReaderParamDetectorReport, &report), 0);
  EXPECT_EQ(report.inUse, 1);
  EXPECT_EQ(report.calibrated, 0) << "one frame per step leaves the detector uncalibrated";
  EXPECT_GE(report.brightness, 0);
  EXPECT_LE(report.brightness, 100);
  for (int32_t v : {report.coverage, report.quality, report.levelMeasure, report.edgeScore, report.stripQuality}) {
    EXPECT_EQ(v, 0) << "no frame judged yet";
  }
  // Option 6 set to 1 takes the detector out of use, and set to 0 it puts it back.
  device->SetOption(ReaderOption6, 1);
  ASSERT_EQ(device->GetLastStatus(), 0);
  ASSERT_EQ(device->DeviceParameter(ReaderParamDetectorReport, &report), 0);
  EXPECT_EQ(report.inUse, 0);
  device->SetOption(ReaderOption6, 0);
  ASSERT_EQ(device->DeviceParameter(ReaderParamDetectorReport, &report), 0);
  EXPECT_EQ(report.inUse, 1);
  // A null report pointer is refused.
  EXPECT_EQ(device->DeviceParameter(ReaderParamDetectorReport, nullptr), ReaderStatusInvalidArgument);
}

TEST_F(SensorSettings, ParametersThatOnlySetOrReadMembers) {
  device->SetOption(ReaderOption7, 0);  // leaves 61 as the last status
  EXPECT_EQ(device->DeviceParameter(ReaderParamIdentifierLength, nullptr), ReaderStatusInvalidArgument);
  EXPECT_EQ(device->GetLastStatus(), ReaderStatusNotSupported) << "a missing pointer stores no status";
  EXPECT_EQ(device->DeviceParameter(ReaderParamReadStatusWord, nullptr), 0) << "id 109 needs no pointer";

  uint32_t word = 0;
  uint8_t byte = 0;
  // Read-only words with fixed values on the default opened reader.
  const std::vector<std::pair<uint32_t, uint32_t>> words = {{ReaderParamIdentifierLength, 15},
                                                            {ReaderParamDetectorRecordSize, 70375},
                                                            {ReaderParamCalibrationFlag81, 0},
                                                            {ReaderParamResponseCurveCount, 26}};
  for (const auto& [id, expected] : words) {
    ASSERT_EQ(device->DeviceParameter(id, &word), 0) << id;
    EXPECT_EQ(word, expected) << id;
  }
  // Through the parameter path a frame count of 7 reads back unchanged, unlike option 0, which
  // stored 25 as 10.
  byte = 7;
  ASSERT_EQ(device->DeviceParameter(ReaderParamSetFrameCount, &byte), 0);
  ASSERT_EQ(device->DeviceParameter(ReaderParamGetFrameCount, &byte), 0);
  EXPECT_EQ(byte, 7);
  // Writing 9 to option 5 reads back as 1.
  byte = 9;
  ASSERT_EQ(device->DeviceParameter(ReaderParamSetOption5, &byte), 0);
  ASSERT_EQ(device->DeviceParameter(ReaderParamGetOption5, &byte), 0);
  EXPECT_EQ(byte, 1);
  byte = 180;
  // Setting the high end rebuilds the gain ramp, so its last entry becomes 180.
  ASSERT_EQ(device->DeviceParameter(ReaderParamSetGainHigh, &byte), 0);
  EXPECT_EQ(device->gainRamp()[79], 180);
  byte = 100;
  ASSERT_EQ(device->DeviceParameter(ReaderParamSetGainLow, &byte), 0);
  ASSERT_EQ(device->DeviceParameter(ReaderParamGetGainHigh, &byte), 0);
  EXPECT_EQ(byte, 180);
  ASSERT_EQ(device->DeviceParameter(ReaderParamGetGainLow, &byte), 0);
  EXPECT_EQ(byte, 100);

  // Mode 3 returns 0 but leaves the mode at 1; mode 2 is taken.
  word = 3;
  EXPECT_EQ(device->DeviceParameter(ReaderParamSetFingerMode, &word), 0);
  EXPECT_EQ(device->FingerMode(), 1) << "mode 3 is ignored";
  word = 2;
  EXPECT_EQ(device->DeviceParameter(ReaderParamSetFingerMode, &word), 0);
  EXPECT_EQ(device->FingerMode(), 2);

  EXPECT_EQ(device->DeviceParameter(ReaderParamDiagnosticsSize, &word), ReaderStatusNotSupported)
      << "no diagnostics block exists";
  EXPECT_EQ(device->DeviceParameter(ReaderParamDiagnostics, &word), ReaderStatusNotSupported);
  EXPECT_EQ(device->DeviceParameter(12345, &word), ReaderStatusInvalidArgument) << "an id not in the table";

  // The first word of the buffer is checked: 111 is refused, and with 112 curve[1] receives 26,
  // the count read above.
  uint32_t curve[28] = {};
  curve[0] = 111;
  EXPECT_EQ(device->DeviceParameter(ReaderParamResponseCurve, curve), ReaderStatusInvalidArgument);
  curve[0] = 112;
  ASSERT_EQ(device->DeviceParameter(ReaderParamResponseCurve, curve), 0);
  EXPECT_EQ(curve[1], 26u);
}

TEST_F(SensorSettings, ParametersThatTalkToTheReader) {
  // The transport parameter reaches the reader and reads back unchanged.
  uint32_t word = 0x04030201;
  ASSERT_EQ(device->DeviceParameter(ReaderParamSetTransportParameter, &word), 0);
  EXPECT_EQ(reader->parameter(), 0x04030201u);
  word = 0;
  ASSERT_EQ(device->DeviceParameter(ReaderParamGetTransportParameter, &word), 0);
  EXPECT_EQ(word, 0x04030201u);

  // Fifteen characters plus the terminator; only the 15 are compared on read-back.
  char identifier[16] = "NEWIDENTIFIER15";
  ASSERT_EQ(device->DeviceParameter(ReaderParamWriteIdentifier, identifier), 0);
  char back[16] = {};
  ASSERT_EQ(device->DeviceParameter(ReaderParamReadIdentifier, back), 0);
  EXPECT_EQ(std::string(back, 15), "NEWIDENTIFIER15");

  word = 777;
  // SetExposure writes to the reader and also stores the value in the device's config.
  ASSERT_EQ(device->DeviceParameter(ReaderParamSetExposure, &word), 0);
  EXPECT_EQ(reader->exposure(), 777u);
  EXPECT_EQ(device->config().exposure, 777u);

  // Memory records: the address of the host's view is 8192 above the memory offset.
  std::vector<uint8_t> record(8 + 4);
  const uint32_t address = 8192 + 0x100;
  const uint32_t length = 4;
  // A record is a 4-byte address, a 4-byte length and then the data; the read uses the same record
  // and fills in the data.
  std::memcpy(record.data(), &address, 4);
  std::memcpy(record.data() + 4, &length, 4);
  const uint8_t data[4] = {9, 8, 7, 6};
  std::memcpy(record.data() + 8, data, 4);
  ASSERT_EQ(device->DeviceParameter(ReaderParamWriteMemory, record.data()), 0);
  std::memset(record.data() + 8, 0, 4);
  ASSERT_EQ(device->DeviceParameter(ReaderParamReadMemory, record.data()), 0);
  EXPECT_EQ(std::memcmp(record.data() + 8, data, 4), 0);

  // The 9 shows that the query writes 0 when no finger is placed.
  uint8_t present = 9;
  ASSERT_EQ(device->DeviceParameter(ReaderParamFingerPresent, &present), 0);
  EXPECT_EQ(present, 0);
  reader->placeFinger();
  ASSERT_EQ(device->DeviceParameter(ReaderParamFingerPresent, &present), 0);
  EXPECT_EQ(present, 1);

  const uint32_t before = reader->command20Count();
  EXPECT_EQ(device->DeviceParameter(ReaderParamSendCommand20, &word), 0);
  EXPECT_EQ(reader->command20Count(), before + 1);

  // A failing parameter request gives RequestFailed, and the claim is still given back.
  reader->failRequest(sim::req::kParameter);
  EXPECT_EQ(device->DeviceParameter(ReaderParamGetTransportParameter, &word), ReaderStatusRequestFailed)
      << "mapped transport code 1";
  EXPECT_EQ(reader->claimOwner(), 0u);
}

TEST_F(SensorSettings, ResolutionsAreNotSupportedByThisFamily) {
  std::vector<uint8_t> buffer(1000);
  // GetImageAtResolution refuses 507 and 1001 as arguments, while 600 gets as far as NotSupported;
  // ResolutionOperation gives 507 as out of range and 700 as not supported.
  EXPECT_EQ(device->GetImageAtResolution(600, static_cast<int32_t>(buffer.size()), buffer.data()),
            ReaderStatusNotSupported);
  EXPECT_EQ(device->GetImageAtResolution(507, 1000, buffer.data()), ReaderStatusInvalidArgument);
  EXPECT_EQ(device->GetImageAtResolution(1001, 1000, buffer.data()), ReaderStatusInvalidArgument);
  int32_t w = -1;
  int32_t h = -2;
  // ReportSizeForResolution leaves its outputs untouched.
  EXPECT_EQ(device->ReportSizeForResolution(500, &w, &h), ReaderStatusNotSupported);
  EXPECT_EQ(w, -1);
  EXPECT_EQ(h, -2);
  EXPECT_EQ(device->ResolutionOperation(507, 0, 0), ReaderStatusResolutionOutOfRange);
  EXPECT_EQ(device->ResolutionOperation(700, 0, 0), ReaderStatusNotSupported);
}

TEST_F(SensorSettings, SoftwareFingerCheckInModeTwo) {
  // The frame source supplies the frames that mode 2's software check examines.
  reader->setFrameSource(sim::presenceCheckFrames());
  uint32_t mode = 2;
  ASSERT_EQ(device->DeviceParameter(ReaderParamSetFingerMode, &mode), 0);
  uint8_t present = 9;
  // With no finger placed, the software check reports 0.
  ASSERT_EQ(device->DeviceParameter(ReaderParamFingerPresent, &present), 0);
  EXPECT_EQ(present, 0);
  reader->placeFinger();
  reader->setContactByte(1);  // the reader's own sensing says "no finger": mode 2 does not ask it
  ASSERT_EQ(device->DeviceParameter(ReaderParamFingerPresent, &present), 0);
  EXPECT_EQ(present, 1);
  EXPECT_FALSE(reader->sensorSwitch()) << "the check leaves the light off";
}

}  // namespace
}  // namespace ridgekit::reader
