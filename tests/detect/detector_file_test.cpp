// The detector file: written after a calibration, loaded at the next open
// instead of calibrating, and refused (then rewritten) when it is short, long,
// of another reader or carries values no calibration makes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "detect/detector_record.h"
#include "detect/detector_status.h"
#include "tests/support/detector_fixture.h"

namespace ridgekit::detect {
namespace {

using testsupport::DetectorTest;
using testsupport::readBytes;
using testsupport::writeBytes;
namespace o = record_offset;

// Stores the value low byte first, with no bounds check, so offset + 4 must not exceed the
// vector's size. For example, 70000 (0x00011170) becomes 70 11 01 00. A negative value keeps its
// two's-complement bits through the unsigned cast, so -40 becomes D8 FF FF FF.
void setI32(std::vector<uint8_t>& r, std::size_t offset, int32_t value) {
  const auto u = static_cast<uint32_t>(value);
  for (std::size_t i = 0; i < 4; ++i) r[offset + i] = static_cast<uint8_t>(u >> (8 * i));
}

class DetectorFileTest : public DetectorTest {
 protected:
  // Calibrates once and returns the bytes of the file written.
  std::vector<uint8_t> calibratedFile() {
    // EXPECT rather than ASSERT, because googletest's fatal assertions only work in functions
    // returning void. After a failed initialise, the file read back is whatever the folder holds.
    EXPECT_EQ(initialise(2), kDetectorOk);
    return readBytes(detectorFile());
  }
};

TEST_F(DetectorFileTest, CalibrationWritesTheRecordWithTheDeviceData) {
  const std::vector<uint8_t> file = calibratedFile();
  ASSERT_EQ(file.size(), kDetectorRecordSize);
  // The size field is checked against a fixed number, separately from the check on the file's
  // length.
  EXPECT_EQ(RecordU32(file.data(), o::kSize), 70375u);
  EXPECT_EQ(RecordU32(file.data(), o::kMarkA), 101u);
  EXPECT_EQ(RecordU32(file.data(), o::kMarkB), 40521u);
  EXPECT_EQ(RecordU32(file.data(), o::kMarkSecondBlock), 29846u);
  EXPECT_EQ(RecordI32(file.data(), o::kDeviceType), 4);
  EXPECT_EQ(RecordI32(file.data(), o::kFrameWidth), 300);
  EXPECT_EQ(RecordI32(file.data(), o::kFingerWidth), 120);
  EXPECT_EQ(RecordI32(file.data(), o::kBrightness), 65);
  EXPECT_EQ(file[o::kInvert], 1);
  EXPECT_EQ(RecordI32(file.data(), o::kLevelCopy), 2);
  EXPECT_EQ(RecordI32(file.data(), o::kQualityThreshold), 4);
  // Offsets 0x51 and 0x55 fall outside the named fields. The table starts at 0x55 with four bytes
  // per entry, so entry 100 sits at 0x55 + 400 = 0x1E5.
  EXPECT_EQ(RecordU32(file.data(), 0x51), 40u);             // the device's frame time
  EXPECT_EQ(RecordI32(file.data(), 0x55 + 4 * 100), 1100);  // and the last exposure table entry
  // The mask is written byte for byte from the calibrated state, 20000 bytes in all.
  EXPECT_EQ(std::memcmp(file.data() + o::kMask, detector->State()->mask.data(), 20000), 0);
  // The two zero areas.
  for (std::size_t i = 0; i < 40; ++i) {
    // The first zero area starts at 0x1E9, right after the last table entry's bytes 0x1E5 to
    // 0x1E8.
    EXPECT_EQ(file[0x01E9 + i], 0);
    EXPECT_EQ(file[0x9E89 + i], 0);
  }
}

// A second detector opened on the same folder must take its whole state from the file. Zero grabs
// shows that no frame was used.
TEST_F(DetectorFileTest, NextOpenLoadsTheFileInsteadOfGrabbing) {
  const std::vector<uint8_t> file = calibratedFile();
  const DetectorState first = *detector->State();

  makeDetector();
  EXPECT_EQ(initialise(2), kDetectorOk);
  EXPECT_EQ(sensor->grabs, 0);
  ASSERT_TRUE(detector->Calibrated());
  const DetectorState& loaded = *detector->State();
  EXPECT_EQ(loaded.mask, first.mask);
  EXPECT_EQ(loaded.reference, first.reference);
  EXPECT_EQ(loaded.qualityThreshold, first.qualityThreshold);
  EXPECT_EQ(loaded.fingerWidth, first.fingerWidth);
  EXPECT_EQ(loaded.windowCentre, first.windowCentre);
  EXPECT_EQ(loaded.windowRow, first.windowRow);
  EXPECT_EQ(loaded.stepRow, first.stepRow);
  EXPECT_EQ(loaded.invert, first.invert);
  EXPECT_EQ(loaded.darkThreshold, first.darkThreshold);
  // The device data read back from the file starts with the frame time the sensor supplied, 40.
  EXPECT_EQ(RecordU32(loaded.deviceData.data(), 0), 40u);  // the device's data comes back

  // Saving the loaded state gives the same first block and windows.
  std::vector<uint8_t> saved(kDetectorRecordSize);
  ASSERT_EQ(detector->SaveDetectorRecord(saved.data()), kDetectorOk);
  // Only the bytes up to the end of the reference area, kReference + 40000, have to match. Bytes
  // after that are not compared.
  EXPECT_EQ(std::memcmp(saved.data(), file.data(), o::kReference + 20000 * 2), 0);
  // A null buffer is refused with the same status as a mismatched record.
  EXPECT_EQ(detector->SaveDetectorRecord(nullptr), kRecordMismatch);
}

TEST_F(DetectorFileTest, LoadingAtAnotherLevelRebuildsMaskAndThreshold) {
  calibratedFile();
  makeDetector();
  // The file was written at level 2, but the level asked for at load time wins. At level 7 the
  // threshold becomes 35 instead of the stored 4, and still no frame is grabbed.
  EXPECT_EQ(initialise(7), kDetectorOk);
  EXPECT_EQ(sensor->grabs, 0);
  EXPECT_EQ(detector->State()->level, 7);
  EXPECT_EQ(detector->State()->qualityThreshold, 35);
}

TEST_F(DetectorFileTest, UnusableFilesAreReplacedByANewCalibration) {
  const std::vector<uint8_t> good = calibratedFile();
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> spoil;
  };
  const Case cases[] = {
      {"empty", [](auto& r) { r.clear(); }},
      {"one byte short", [](auto& r) { r.pop_back(); }},
      {"cut in the header", [](auto& r) { r.resize(0x20); }},
      {"one byte long", [](auto& r) { r.push_back(0); }},
      {"wrong size field", [](auto& r) { setI32(r, o::kSize, 70000); }},
      {"wrong mark", [](auto& r) { setI32(r, o::kMarkB, 1); }},
      {"wrong second mark", [](auto& r) { setI32(r, o::kMarkSecondBlock, 0); }},
      {"another device type", [](auto& r) { setI32(r, o::kDeviceType, 5); }},
      {"another sensor kind", [](auto& r) { setI32(r, o::kSensorKind, 6); }},
      {"another frame width", [](auto& r) { setI32(r, o::kFrameWidth, 320); }},
      {"another frame height", [](auto& r) { setI32(r, o::kFrameHeight, 480); }},
      {"width out of range", [](auto& r) { setI32(r, o::kFingerWidth, 300); }},
      {"brightness out of range", [](auto& r) { setI32(r, o::kBrightness, 1000); }},
      {"mask far wider than the window", [](auto& r) { setI32(r, o::kMaskWidthBase, 100000); }},
      {"mask height that divides by zero", [](auto& r) { setI32(r, o::kMaskHeightBase, 20); }},
      {"window below the frame", [](auto& r) { setI32(r, o::kRowOffset, 350); }},
      {"window above the frame", [](auto& r) { setI32(r, o::kRowOffset, -40); }},
      {"centre far outside", [](auto& r) { setI32(r, o::kWindowCentre, INT32_MIN); }},
      {"invert not a flag", [](auto& r) { r[o::kInvert] = 7; }},
      {"dark threshold above white", [](auto& r) { setI32(r, o::kDarkThreshold, 4096); }},
  };
  for (const auto& c : cases) {
    // Each case spoils a fresh copy of the good record, so the changes never stack.
    std::vector<uint8_t> spoilt = good;
    c.spoil(spoilt);
    writeBytes(detectorFile(), spoilt);
    makeDetector();
    EXPECT_EQ(initialise(2), kDetectorOk) << c.what;
    // Exactly one grab means the bad file was dropped and a new calibration was made from a frame.
    EXPECT_EQ(sensor->grabs, 1) << c.what << ": calibrated again from a frame";
    EXPECT_TRUE(detector->Calibrated()) << c.what;
    // The rewritten file must equal the first one byte for byte. This relies on calibration with
    // the fixture's frames always giving the same record.
    EXPECT_EQ(readBytes(detectorFile()), good) << c.what << ": the file is rewritten";
  }
}

// The status tells a shape mismatch (wrong length or device type) apart from a record whose values
// fail the calibration check. An oversized finger width gives kCalibrationFailed rather than
// kRecordMismatch.
TEST_F(DetectorFileTest, ReadingSaysWhyAFileIsRefused) {
  const std::vector<uint8_t> good = calibratedFile();
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> spoil;
    int32_t status;
  };
  const Case cases[] = {
      {"a good record", [](auto&) {}, kDetectorOk},
      {"empty", [](auto& r) { r.clear(); }, kRecordMismatch},
      {"one byte short", [](auto& r) { r.pop_back(); }, kRecordMismatch},
      {"one byte long", [](auto& r) { r.push_back(0); }, kRecordMismatch},
      {"another device type", [](auto& r) { setI32(r, o::kDeviceType, 5); }, kRecordMismatch},
      {"brightness the advice rejects", [](auto& r) { setI32(r, o::kFingerWidth, 300); }, kCalibrationFailed},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> spoilt = good;
    c.spoil(spoilt);
    writeBytes(detectorFile(), spoilt);
    // The arguments match the fixture's device type 4, sensor kind 4, frame size and level 2, so
    // only the spoiled bytes decide the result.
    EXPECT_EQ(detector->ReadDetectorFile(4, 4, kWidth, kHeight, 2), c.status) << c.what;
  }
  std::remove(detectorFile().c_str());
  // A missing file has its own status, distinct from a refused one.
  EXPECT_EQ(detector->ReadDetectorFile(4, 4, kWidth, kHeight, 2), kDetectorFileUnreadable) << "no file";
}

TEST_F(DetectorFileTest, AFailedCalibrationLeavesNoFileBehind) {
  calibratedFile();
  std::vector<uint8_t> spoilt = readBytes(detectorFile());
  // Cutting the file to 100 bytes makes it fail to load. The frame without a finger then makes the
  // fresh calibration fail too.
  spoilt.resize(100);
  writeBytes(detectorFile(), spoilt);
  makeDetector(testsupport::DetectorFrame{.finger = false});
  EXPECT_NE(initialise(2), kDetectorOk);
  // An empty folder shows the refused file was removed and no new one was written.
  EXPECT_TRUE(folder.entries().empty());
}

TEST_F(DetectorFileTest, NoFileWhenTheDeviceCannotFillTheRecord) {
  sensor->attach(nullptr);  // the device answers 2: no detector to save
  EXPECT_EQ(initialise(2), kDetectorOk);
  EXPECT_TRUE(detector->Calibrated());
  // Calibration still succeeds without a saved record. The detector simply runs without a file.
  EXPECT_TRUE(folder.entries().empty());
}

TEST_F(DetectorFileTest, TheReaderNameCannotLeaveTheFolder) {
  EXPECT_EQ(initialise(2, 4, 4, "../../escape/x"), kDetectorOk);
  // Each '.' and '/' in the reader name becomes '_'. So "../../escape/x" turns into six
  // underscores, "escape", "_", "x", followed by the "_detector.bin" suffix.
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"______escape_x_detector.bin"});
  EXPECT_EQ(detector->DetectorFilePath(), folder.file("______escape_x_detector.bin"));

  // Names are cut to 63 characters.
  makeDetector();
  EXPECT_EQ(initialise(2, 4, 4, std::string(100, 'A')), kDetectorOk);
  // The 63-character limit applies to the name before the suffix is added.
  EXPECT_EQ(detector->DetectorFilePath(), folder.file(std::string(63, 'A') + "_detector.bin"));
}

}  // namespace
}  // namespace ridgekit::detect
