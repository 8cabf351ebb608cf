/*
 * Exercises FamilyDevice against a simulated reader bay, with the handle opened and closed through
 * the fixture's open() and closeLast(). The tests check the exact order of the sensor register
 * writes made at open: the default table, then a 16-pair window, then release-dependent pairs.
 * They also cover the property and info records, settings that persist through the settings file,
 * and claim handling when opening fails or the reader resets. Frame grabbing and the detector
 * record are checked last. registerWrites turns the reader's control traffic into an ordered list
 * of (address, value) pairs, so tests can compare writes by their position.
 */
#include "reader/family_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "platform/profile_file.h"
#include "reader/default_registers.h"
#include "reader/reader_family.h"
#include "reader/settings_file.h"
#include "sim/sim_frame.h"
#include "sim/sim_optics.h"
#include "sim/sim_presence_frames.h"
#include "sim/sim_reader_protocol.h"
#include "sim/sim_sensor_registers.h"
#include "tests/support/family_device_fixture.h"

namespace ridgekit::reader {
namespace {

using testsupport::FamilyDeviceFixture;

// The sensor register writes the reader received, in order.
std::vector<RegisterPair> registerWrites(const sim::SimReader& reader) {
  std::vector<RegisterPair> writes;
  for (const auto& r : reader.controlTraffic()) {
    // Only kSensorRegister requests with direction 0 and a non-empty payload count as writes. The
    // request index becomes the address, and the first data byte becomes the value.
    if (r.request == sim::req::kSensorRegister && r.direction == 0 && !r.data.empty()) {
      writes.push_back({static_cast<uint8_t>(r.index), r.data[0]});
    }
  }
  return writes;
}

// Defined here so that EXPECT_TRUE(a == b) can compare pairs by both address and value.
bool operator==(const RegisterPair& a, const RegisterPair& b) { return a.address == b.address && a.value == b.value; }

class FamilyDeviceTest : public FamilyDeviceFixture {
 protected:
  // A family reader with its own configuration, carrying its calibration record and optics.
  std::shared_ptr<sim::SimReader> attachFamily(uint16_t index, const sim::SimReaderConfig& config) {
    auto reader = bay.attach(index, config);
    sim::SimSensor::install(*reader, sim::opticsForReader(index));
    return reader;
  }
};

TEST_F(FamilyDeviceTest, OpenWritesTheDefaultRegistersThenTheDefaultWindow) {
  auto reader = bay.attach(0);
  ASSERT_NE(open(), nullptr);
  const auto writes = registerWrites(*reader);
  // The strict greater-than keeps every index used below in range: the default pairs plus 16
  // window pairs. It also requires at least one more write after the window.
  ASSERT_GT(writes.size(), kDefaultRegisterCount + 16);
  for (std::size_t i = 0; i < kDefaultRegisterCount; ++i) {
    EXPECT_TRUE(writes[i] == kDefaultRegisters[i]) << "pair " << i;
  }
  // The window of the defaults: x 100, y 200, 1400 x 1000 (release 0x2000: rows written as 1001).
  const std::vector<RegisterPair> window = {
      {0xFE, 0x00}, {0x09, 0x00}, {0x0A, 200},  {0x0B, 0x00}, {0x0C, 100},  {0x0D, 0x03}, {0x0E, 0xF8}, {0x0F, 0x05},
      {0x10, 0x8A}, {0x95, 0x03}, {0x96, 0xE9}, {0x97, 0x05}, {0x98, 0x78}, {0xFE, 0x03}, {0x43, 0x05}, {0x42, 0x78}};
  // Each size is written as two bytes, high byte first. For example, 1400 is 0x578, giving
  // {0x97,0x05},{0x98,0x78}, and the 1001 rows are 0x3E9, giving {0x95,0x03},{0x96,0xE9]. The
  // pairs {0x0D,0x03},{0x0E,0xF8} hold 1016, which is the height plus 16, and
  // {0x0F,0x05},{0x10,0x8A} hold 1418, which is the width plus 18.
  for (std::size_t i = 0; i < window.size(); ++i) {
    EXPECT_TRUE(writes[kDefaultRegisterCount + i] == window[i]) << "window pair " << i;
  }
  // The sensor kept what nothing wrote again: the shading block and the colour pipeline.
  std::map<std::pair<int, int>, uint8_t> expected;
  // Replays the default table: a write to 0xFE switches the page, and every other pair is stored
  // under (page, address), so a later write to the same register replaces an earlier one.
  int page = 0;
  for (const RegisterPair& p : kDefaultRegisters) {
    if (p.address == 0xFE) {
      page = p.value;
    } else {
      expected[{page, p.address}] = p.value;
    }
  }
  for (const auto& [key, value] : expected) {
    // Only pages 1 and 2 are compared, because the window writes touch pages 0 and 3.
    if (key.first == 1 || key.first == 2) {
      EXPECT_EQ(reader->registerValue(static_cast<uint8_t>(key.first), static_cast<uint8_t>(key.second)), value);
    }
  }
}

// A release number and the pairs expected straight after the window. An empty list means none of
// the release-dependent pairs may appear anywhere in the traffic.
struct ReleaseCase {
  uint16_t release;
  std::vector<RegisterPair> pairs;
};

TEST_F(FamilyDeviceTest, ReleaseDependentRegisters) {
  const std::vector<ReleaseCase> cases = {
      {0x0FFF, {}},
      {0x1000, {{0xFE, 0x00}, {0x08, 0x20}}},
      {0x2000, {{0xFE, 0x00}, {0x08, 0x20}, {0xF7, 0x1D}, {0xF8, 0x82}, {0xFA, 0x30}}},
      {0x3000, {}},  // the third revision has its own settings
  };
  for (const ReleaseCase& c : cases) {
    sim::SimReaderConfig config;
    config.release = c.release;
    auto reader = attachFamily(0, config);
    ASSERT_NE(open(), nullptr) << std::hex << c.release;
    const auto writes = registerWrites(*reader);
    // The release pairs begin at this offset, just past the default table and the 16 window pairs.
    const std::size_t after = kDefaultRegisterCount + 16;
    for (std::size_t i = 0; i < c.pairs.size(); ++i) {
      EXPECT_TRUE(writes[after + i] == c.pairs[i]) << std::hex << c.release << " pair " << i;
    }
    bool extra = false;
    // Scans all the writes, not just the expected slots. Any write to 0xF7, or a 0x20 written to
    // 0x08, counts, so releases 0x0FFF and 0x3000 must show none.
    for (const auto& w : writes) extra |= w.address == 0xF7 || (w.address == 0x08 && w.value == 0x20);
    EXPECT_EQ(extra, !c.pairs.empty()) << std::hex << c.release;
    // Closes before the next case attaches a fresh reader at the same index 0.
    closeLast();
  }
}

TEST_F(FamilyDeviceTest, TheSimulatedSensorHasEveryRegisterTheDeviceWrites) {
  for (const uint16_t release : {uint16_t{0x0FFF}, uint16_t{0x2000}, uint16_t{0x3000}}) {
    sim::SimReaderConfig config;
    config.release = release;
    auto reader = attachFamily(0, config);
    // Installs simSensorHasRegister as the reader's register check. The loop below then expects
    // every write, across open, level, gain, finger mode and the presence query, to be flagged ok.
    reader->setRegisterCheck(sim::simSensorHasRegister);
    // Supplies the frames that the finger-present query reads.
    reader->setFrameSource(sim::presenceCheckFrames());
    FamilyDevice* device = open();
    ASSERT_NE(device, nullptr) << std::hex << release;
    ASSERT_EQ(device->SetLevel(30), 0);
    ASSERT_EQ(device->SetGain(100), 0);
    uint32_t mode = 2;
    ASSERT_EQ(device->DeviceParameter(ReaderParamSetFingerMode, &mode), 0);
    uint8_t present = 0;
    ASSERT_EQ(device->DeviceParameter(ReaderParamFingerPresent, &present), 0);
    std::size_t writes = 0;
    for (const auto& r : reader->controlTraffic()) {
      if (r.request != sim::req::kSensorRegister || r.direction != 0) continue;
      ++writes;
      EXPECT_TRUE(r.ok) << std::hex << release << ": register " << r.index;
    }
    // The follow-up calls must have written more registers than the default table alone.
    EXPECT_GT(writes, kDefaultRegisterCount);
    if (release == 0x2000) {
      // A register the sensor does not have is refused, and the refusal reaches the host.
      const uint8_t record[6] = {1, 0, 0, 0, 0x60, 0x01};
      EXPECT_EQ(device->DeviceParameter(ReaderParamWriteRegisters, const_cast<uint8_t*>(record)),
                ReaderStatusRequestFailed);
    }
    closeLast();
  }
}

TEST_F(FamilyDeviceTest, PropertiesAndReaderInfoOfAFreshReader) {
  auto reader = bay.attach(3);
  FamilyDevice* device = open(3);
  ASSERT_NE(device, nullptr);
  ReaderProperties p{};
  ASSERT_EQ(device->GetProperties(&p), 0);
  // Automatic gain set the gain when the level was applied at open: unity for a table that fits.
  EXPECT_EQ(reader->gain(), 80);
  // Compared with memcmp over the whole struct, so every field, down to the trailing gain of 80,
  // must match.
  const ReaderProperties expected{AnyReaderIndex, 0, 300, 400, 0, 50, kFamilyVendorId, 0, 0x2220, 80};
  EXPECT_EQ(std::memcmp(&p, &expected, sizeof p), 0);
  // A null destination is accepted and still returns 0.
  EXPECT_EQ(device->GetProperties(nullptr), 0);

  ReaderInfo info;
  // Filling with 0xEE exposes any byte the call leaves unwritten. For example, info.zero must come
  // back as 0, not 0xEE.
  std::memset(&info, 0xEE, sizeof info);
  ASSERT_EQ(device->GetReaderInfo(ReaderInfoTypeReaderInfo, &info), 0);
  EXPECT_EQ(info.index, 3u);
  // Only the first 15 characters of the identifier field are compared.
  EXPECT_EQ(std::string(info.identifier, 15), reader->identifier());
  EXPECT_EQ(info.zero, 0);
  const int32_t words[6] = {AnyReaderIndex, 0, 300, 400, 0, 50};
  // These six words are the first six fields of the expected properties.
  EXPECT_EQ(std::memcmp(info.properties, words, sizeof words), 0);
  EXPECT_EQ(info.gain, 80);
  EXPECT_EQ(info.resolution, 500);
  EXPECT_EQ(info.releaseNumber, 0x2000u);
  EXPECT_EQ(std::memcmp(&device->info(), &info, sizeof info), 0) << "the device keeps the record it filled";

  uint8_t record[56];
  // The 0x5A fill lets the loop below confirm that the unknown info type 3 fails without touching
  // any of the 56 bytes.
  std::memset(record, 0x5A, sizeof record);
  EXPECT_EQ(device->GetReaderInfo(3, record), ReaderStatusInvalidArgument);
  // The failure is also kept as the device's last status.
  EXPECT_EQ(device->GetLastStatus(), ReaderStatusInvalidArgument);
  for (uint8_t b : record) EXPECT_EQ(b, 0x5A);
  ReaderProperties viaInfo{};
  // The properties type of GetReaderInfo yields the same record as GetProperties.
  ASSERT_EQ(device->GetReaderInfo(ReaderInfoTypeProperties, &viaInfo), 0);
  EXPECT_EQ(std::memcmp(&viaInfo, &expected, sizeof p), 0);
}

TEST_F(FamilyDeviceTest, SettingsSurviveCloseAndReopen) {
  bay.attach(0);
  FamilyDevice* device = open();
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(device->SetLevel(73), 0);
  // Option 5 is persisted under kTwoPassKey.
  device->SetOption(ReaderOption5, 1);
  closeLast();
  const std::string path = SettingsFilePath(false);
  // A default of -1 makes a missing key fail the check rather than match by accident.
  EXPECT_EQ(platform::readProfileInt(path, kSettingsSection, kBrightnessKey, -1), 73);
  EXPECT_EQ(platform::readProfileInt(path, kSettingsSection, kTwoPassKey, -1), 1);

  device = open();
  ASSERT_NE(device, nullptr);
  ReaderProperties p{};
  device->GetProperties(&p);
  EXPECT_EQ(p.brightnessLevel, 73);
  EXPECT_EQ(device->GetOption(ReaderOption5), 1);
  EXPECT_EQ(device->currentLevel(), 73) << "the stored level is applied at open";
}

TEST_F(FamilyDeviceTest, SettingsFileValuesAreCheckedAndALevelBelowFiftyStartsAtFifty) {
  bay.attach(0);
  const std::string path = SettingsFilePath(true);
  // 250 lies outside 0..100, and 7 is nonzero but not 1, so both values test the checks made on
  // reading the file.
  ASSERT_TRUE(platform::writeProfileInt(path, kSettingsSection, kBrightnessKey, 250));
  ASSERT_TRUE(platform::writeProfileInt(path, kSettingsSection, kTwoPassKey, 7));
  FamilyDevice* device = open();
  ASSERT_NE(device, nullptr);
  ReaderProperties p{};
  device->GetProperties(&p);
  EXPECT_EQ(p.brightnessLevel, 50) << "a level outside 0..100 reads as the default";
  EXPECT_EQ(device->GetOption(ReaderOption5), 1) << "any nonzero value means on";
  closeLast();

  // A stored level of 20, which is below 50.
  ASSERT_TRUE(platform::writeProfileInt(path, kSettingsSection, kBrightnessKey, 20));
  auto reader = bay.attach(0);
  device = open();
  ASSERT_NE(device, nullptr);
  // The exposure registers last written at open hold the table entry of level 50.
  EXPECT_EQ(reader->exposure(), device->exposureTable()[50] & 0x1FFFu);
  device->GetProperties(&p);
  EXPECT_EQ(p.brightnessLevel, 20);
}

TEST_F(FamilyDeviceTest, ADeviceThatNeverOpenedLeavesTheSettingsFileAlone) {
  bay.attach(0);
  const std::string path = SettingsFilePath(true);
  ASSERT_TRUE(platform::writeProfileInt(path, kSettingsSection, kBrightnessKey, 66));
  FamilyDevice* first = open();
  ASSERT_NE(first, nullptr);
  // Holding the claim here makes the second handle's open fail as busy.
  ASSERT_EQ(first->transport()->Claim(), 0);  // the first user is busy with the reader
  ReaderHandle* second = handles.make();
  EXPECT_EQ(second->ops->Open(second, 0, 0), ReaderStatusBusy);
  DestroyReaderHandle(second);
  // The failed open, and the destroyed handle, left the stored level of 66 unchanged.
  EXPECT_EQ(platform::readProfileInt(path, kSettingsSection, kBrightnessKey, -1), 66);
  // Gives back the claim taken above.
  first->transport()->Release();
}

TEST_F(FamilyDeviceTest, AFailedInitialisationGivesTheClaimBack) {
  auto reader = bay.attach(0);
  // Every sensor register request fails, so the open stops at its first default write.
  reader->failRequest(sim::req::kSensorRegister);
  EXPECT_EQ(open(), nullptr);
  EXPECT_EQ(lastOpen, ReaderStatusRequestFailed);
  // The handle still carries its device after the failed open, so its transport can be inspected.
  FamilyDevice* device = dynamic_cast<FamilyDevice*>(DeviceOf(lastHandle));
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->transport()->claimCount(), 0);
  EXPECT_FALSE(device->transport()->isOpen());
  EXPECT_EQ(reader->claimOwner(), 0u);
  // The next open takes the driver's claim again.
  reader->clearTraffic();
  ASSERT_EQ(lastHandle->ops->Open(lastHandle, 0, 0), 0);
  std::size_t claims = 0;
  for (const auto& r : reader->traffic()) claims += r.ioctl == sim::ioctl::kClaim ? 1 : 0;
  EXPECT_GE(claims, 1u);
}

TEST_F(FamilyDeviceTest, AResetSeenByAClaimSetsTheReaderUpAgain) {
  auto reader = bay.attach(0);
  FamilyDevice* device = open();
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(device->SetLevel(40), 0);
  reader->clearTraffic();
  // The reader reports a reset once. The claim taken by the next SetLevel sees it, so the device
  // rewrites the whole default table before applying level 45.
  reader->raiseResetFlag(1);
  ASSERT_EQ(device->SetLevel(45), 0);
  const auto writes = registerWrites(*reader);
  ASSERT_GE(writes.size(), kDefaultRegisterCount);
  for (std::size_t i = 0; i < kDefaultRegisterCount; ++i) {
    EXPECT_TRUE(writes[i] == kDefaultRegisters[i]) << "pair " << i;
  }
  ReaderProperties p{};
  device->GetProperties(&p);
  EXPECT_EQ(p.brightnessLevel, 45);
  // No claim is left after the setup that followed the reset.
  EXPECT_EQ(reader->claimOwner(), 0u);
}

TEST_F(FamilyDeviceTest, AResetReaderThatNeverComesBackFailsTheClaimAfterTheBound) {
  auto reader = bay.attach(0);
  FamilyDevice* device = open();
  ASSERT_NE(device, nullptr);
  // UINT32_MAX keeps the reset flag raised, so the reader never becomes ready.
  reader->raiseResetFlag(UINT32_MAX);
  const uint32_t start = platform::tickCount();
  EXPECT_EQ(device->SetLevel(45), ReaderStatusNotFound) << "the reader is gone";
  // The simulated clock advances by exactly kReadyLimitMs, so the wait is bounded by that limit.
  EXPECT_EQ(platform::tickCount() - start, transport::kReadyLimitMs);
  EXPECT_EQ(device->GetLastStatus(), ReaderStatusNotFound);
  // Both halves of the claim were given back.
  EXPECT_EQ(device->transport()->claimCount(), 0);
  // The worker's claim count must also fall back to zero, not just the transport's.
  EXPECT_EQ(device->worker().claimCount(), 0);
  EXPECT_EQ(reader->claimOwner(), 0u);
}

TEST_F(FamilyDeviceTest, OptionSixTakesTheReaderWithoutLookingForAReset) {
  auto reader = bay.attach(0);
  FamilyDevice* device = open();
  ASSERT_NE(device, nullptr);
  reader->clearTraffic();
  device->SetOption(ReaderOption6, 1);
  EXPECT_EQ(device->GetLastStatus(), 0);
  std::vector<uint32_t> calls;
  for (const auto& r : reader->traffic()) calls.push_back(r.ioctl);
  // Exactly one claim and one release, with no other ioctl in between.
  EXPECT_EQ(calls, (std::vector<uint32_t>{sim::ioctl::kClaim, sim::ioctl::kRelease}));
}

TEST_F(FamilyDeviceTest, ThirdRevisionWindowRowsAreTheHeightItself) {
  sim::SimReaderConfig config;
  config.release = 0x3000;
  auto reader = attachFamily(0, config);
  ASSERT_NE(open(), nullptr);
  const auto writes = registerWrites(*reader);
  // Pairs 9 and 10 of the window: the output rows, 1000 on the third revision.
  EXPECT_TRUE(writes[kDefaultRegisterCount + 9] == (RegisterPair{0x95, 0x03}));
  EXPECT_TRUE(writes[kDefaultRegisterCount + 10] == (RegisterPair{0x96, 0xE8}));
}

TEST_F(FamilyDeviceTest, FramesAreGrabbedRawOrCorrectedThroughTheCalibration) {
  auto reader = bay.attach(0);
  FamilyDevice* device = open();
  ASSERT_NE(device, nullptr);
  reader->placeFinger();
  ASSERT_EQ(device->BeginAccess(), 0);
  // The buffer is sized from the device's configured raw size, which the unprocessed grab fills.
  std::vector<uint8_t> raw(static_cast<std::size_t>(device->config().rawSize));
  int32_t w = 0;
  int32_t h = 0;
  int32_t processed = -1;
  // This grab returns the raw frame at its raw width and height, with processed set to 0.
  ASSERT_EQ(device->GrabFrame(raw.data(), false, true, &w, &h, &processed), 0);
  EXPECT_EQ(w, device->config().rawWidth);
  EXPECT_EQ(h, device->config().rawHeight);
  EXPECT_EQ(processed, 0);
  std::vector<uint8_t> out(300 * 400);
  // With the flags swapped, the grab returns the 300 x 400 corrected image with processed set to
  // 1.
  ASSERT_EQ(device->GrabFrame(out.data(), true, false, &w, &h, &processed), 0);
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, 400);
  EXPECT_EQ(processed, 1);
  // A null image buffer is rejected before anything else happens.
  EXPECT_EQ(device->GrabFrame(nullptr, true, false, nullptr, nullptr, nullptr), ReaderStatusInvalidArgument);
  device->EndAccess();
  EXPECT_FALSE(reader->sensorSwitch());

  // Id 118 forgets the cached calibration record.
  uint32_t result = 9;
  ASSERT_EQ(device->DeviceParameter(ReaderParamForgetCalibration, &result), 0);
  EXPECT_EQ(result, 0u);
}

TEST_F(FamilyDeviceTest, TheDetectorRecordCarriesTheFrameTimeAndTheExposureTable) {
  bay.attach(0);
  FamilyDevice* device = open();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->FillDetectorRecord(nullptr), ReaderStatusInvalidArgument);
  // A buffer of 70375 bytes receives the record.
  std::vector<uint8_t> record(70375);
  ASSERT_EQ(device->FillDetectorRecord(record.data()), 0);
  uint32_t frameTime = 0;
  // The frame time occupies the four bytes at offset 0x51.
  std::memcpy(&frameTime, record.data() + 0x51, 4);
  EXPECT_EQ(frameTime, device->frameTimeMs());
  EXPECT_GT(frameTime, 0u);
  for (std::size_t i = 0; i < 101; ++i) {
    int32_t v = 0;
    // The exposure table follows directly at 0x55 (0x51 + 4): 101 four-byte entries, one for each
    // level from 0 to 100, ending at offset 489.
    std::memcpy(&v, record.data() + 0x55 + 4 * i, 4);
    EXPECT_EQ(static_cast<uint32_t>(v), device->exposureTable()[i]) << i;
  }
}

TEST_F(FamilyDeviceTest, CloseSwitchesTheSensorOffAndClosingTwiceIsHarmless) {
  auto reader = bay.attach(0);
  FamilyDevice* device = open();
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(device->SetSensorActive(1), 0);
  EXPECT_TRUE(reader->sensorSwitch());
  EXPECT_EQ(device->Close(), 0);
  EXPECT_FALSE(reader->sensorSwitch());
  EXPECT_FALSE(device->transport()->isOpen());
  // A second Close on a device that is already closed still returns 0.
  EXPECT_EQ(device->Close(), 0);
}

}  // namespace
}  // namespace ridgekit::reader
