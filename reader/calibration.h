// Loads a reader's calibration record: from the cache file while the reader's
// stamp still matches it, else from reader memory with a CRC check.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "reader/calibration_record.h"
#include "transport/device_transport.h"

namespace ridgekit::reader {

// Where the last load took its record from, and whether its CRC matched.
enum class CalibrationSource { kNone, kCache, kReader };

class CalibrationHolder {
 public:
  // Reader memory reads made before a load gives up on the CRC.
  static constexpr int32_t kReadAttempts = 3;

  explicit CalibrationHolder(transport::DeviceTransport& transport) : transport_(transport) {}

  // identifier: the reader's identifier (up to 15 characters; it names the cache file).
  // True on success; false when reader memory could not be read (or held no usable record).
  bool LoadCalibration(const std::string& identifier);

  const DecodedCalibration& calibration() const { return decoded_; }
  bool loaded() const { return loaded_; }
  const std::vector<uint8_t>& lastReaderRecord() const { return lastRecord_; }
  uint16_t lastReaderCrc() const { return lastCrc_; }
  const std::string& identifier() const { return identifier_; }
  CalibrationSource source() const { return source_; }
  // False when the record in use came from the reader and no attempt matched its CRC.
  bool crcMatched() const { return crcMatched_; }

 private:
  bool loadFromCache(const std::string& path);

  transport::DeviceTransport& transport_;
  DecodedCalibration decoded_;
  std::vector<uint8_t> lastRecord_;
  uint16_t lastCrc_ = 0;
  std::string identifier_;
  CalibrationSource source_ = CalibrationSource::kNone;
  bool loaded_ = false;
  bool crcMatched_ = false;
};

// The cache file of a reader's calibration record, in the machine's common
// documents folder ("calibration-<identifier>.rkcal"; the identifier passes the
// safe file-name helper). With create set the folder is created when missing.
// Empty when the folder is unknown.
std::string calibrationCachePath(const std::string& identifier, bool create);

// The process-wide level table: every initialisation copies its reader's decoded
// table here (the last opened reader wins). Like the other process-wide tables it
// carries no lock; nothing of the library reads it back.
const std::array<uint32_t, kLevelEntries>& levelTable();
void storeLevelTable(const DecodedCalibration& calibration);

}  // namespace ridgekit::reader
