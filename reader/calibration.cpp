#include "reader/calibration.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "base/log.h"
#include "platform/files.h"
#include "platform/folders.h"

namespace ridgekit::reader {
namespace {

// The cache file's name around the reader identifier: says what it holds, and
// the suffix keeps it apart from the detector's and the transport's caches.
constexpr const char* kCachePrefix = "calibration-";
constexpr const char* kCacheSuffix = ".rkcal";

std::array<uint32_t, kLevelEntries> gLevelTable{};

}  // namespace

const std::array<uint32_t, kLevelEntries>& levelTable() { return gLevelTable; }

void storeLevelTable(const DecodedCalibration& calibration) {
  for (std::size_t k = 0; k < gLevelTable.size(); ++k) gLevelTable[k] = calibration.levels[k];
}

std::string calibrationCachePath(const std::string& identifier, bool create) {
  const std::string folder = platform::folderPath(platform::Folder::CommonDocuments, create);
  if (folder.empty()) return {};
  return folder + platform::kPathSeparator + kCachePrefix + platform::safeFileNamePart(identifier) + kCacheSuffix;
}

bool CalibrationHolder::loadFromCache(const std::string& path) {
  if (path.empty()) return false;
  // The file comes from outside: only a file of exactly one record is taken.
  const std::optional<std::vector<uint8_t>> cached = platform::readWholeFile(path);
  if (!cached || cached->size() != kCalibrationRecordSize) return false;
  uint8_t stampBytes[2] = {0, 0};
  const uint16_t readerStamp = transport_.AccessMemory(0, stampBytes, 2, false) == 0
                                   ? static_cast<uint16_t>(stampBytes[0] | stampBytes[1] << 8)
                                   : 0;
  const uint16_t cachedStamp = static_cast<uint16_t>((*cached)[0] | (*cached)[1] << 8);
  if (readerStamp != cachedStamp) return false;
  // Only records whose CRC matched are ever cached; a file that fails it was damaged since.
  if (storedCrc(cached->data()) != computedCrc(cached->data())) return false;
  // A cache that does not decode is no use: fall back to the reader rather than fail the open.
  DecodedCalibration decoded;
  if (!decodeCalibrationRecord(cached->data(), decoded)) return false;
  decoded_ = decoded;
  return true;
}

bool CalibrationHolder::LoadCalibration(const std::string& identifier) {
  identifier_ = identifier.substr(0, std::min<std::size_t>(identifier.size(), 15));
  loaded_ = false;
  const std::string path = calibrationCachePath(identifier_, true);
  if (loadFromCache(path)) {
    RIDGEKIT_LOG(Reader, Info, "calibration record: from the cache %s", path.c_str());
    source_ = CalibrationSource::kCache;
    crcMatched_ = true;
    loaded_ = true;
    return true;
  }

  std::vector<uint8_t> buffer(kCalibrationRecordSize);
  bool readOk = false;
  bool matched = false;
  for (int32_t attempt = 0; attempt < kReadAttempts && !matched; ++attempt) {
    std::fill(buffer.begin(), buffer.end(), uint8_t{0});
    readOk = transport_.AccessMemory(0, buffer.data(), kCalibrationRecordSize, false) == 0;
    if (!readOk) continue;
    uint8_t crcBytes[2] = {0, 0};
    // The CRC word is read once more on its own; if that read fails the word of the full read stands.
    if (transport_.AccessMemory(static_cast<uint32_t>(calib_offset::kCrc), crcBytes, 2, false) == 0) {
      buffer[calib_offset::kCrc] = crcBytes[0];
      buffer[calib_offset::kCrc + 1] = crcBytes[1];
    }
    lastCrc_ = storedCrc(buffer.data());
    matched = computedCrc(buffer.data()) == lastCrc_;
  }
  if (!readOk) {
    RIDGEKIT_LOG(Reader, Error, "calibration record: the reader's memory did not read");
    return false;
  }
  lastRecord_ = buffer;
  DecodedCalibration decoded;
  if (!decodeCalibrationRecord(buffer.data(), decoded)) {
    RIDGEKIT_LOG(Reader, Error, "calibration record: the reader's record describes no usable raw frame");
    return false;
  }
  if (matched) {
    RIDGEKIT_LOG(Reader, Info, "calibration record: read from the reader, CRC 0x%04x", static_cast<unsigned>(lastCrc_));
  } else {
    RIDGEKIT_LOG(Reader, Warn, "calibration record: no read matched its CRC in %d tries; used for this open only",
                 static_cast<int>(kReadAttempts));
  }
  // A record whose CRC never matched is used for this open only: caching it would
  // keep corrupted data past this open and hide the fault from the next one.
  if (matched && !path.empty()) platform::writeFileAtomically(path, buffer.data(), buffer.size());
  decoded_ = decoded;
  source_ = CalibrationSource::kReader;
  crcMatched_ = matched;
  loaded_ = true;
  return true;
}

}  // namespace ridgekit::reader
