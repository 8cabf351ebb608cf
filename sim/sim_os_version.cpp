/*
 * Replaces the platform's version query with one reporting a settable version:
 * setSimulatedOsVersion stores major and minor in atomics, simulatedOsVersionQuery fills a
 * caller's record from them, and ScopedSimulatedOsVersion installs that query as the override
 * while it lives.
 */
#include "sim/sim_os_version.h"

#include <atomic>
#include <cstdio>

namespace ridgekit::sim {
namespace {
std::atomic<uint32_t> gMajor{6};
std::atomic<uint32_t> gMinor{1};
}  // namespace

void setSimulatedOsVersion(uint32_t major, uint32_t minor) {
  gMajor = major;
  gMinor = minor;
}

int32_t simulatedOsVersionQuery(platform::OsVersionRecord* record) {
  // A null record or a size field other than the expected one yields 0 with the record untouched;
  // success yields 1.
  if (record == nullptr || record->size != platform::kOsVersionRecordSize) return 0;
  record->major = gMajor;
  record->minor = gMinor;
  record->build = 0;
  record->platformId = platform::kOsPlatformId;
  std::snprintf(record->detail, sizeof record->detail, "simulated %u.%u", record->major, record->minor);
  return 1;
}

ScopedSimulatedOsVersion::ScopedSimulatedOsVersion(uint32_t major, uint32_t minor) {
  setSimulatedOsVersion(major, minor);
  platform::setOsVersionQueryOverride(&simulatedOsVersionQuery);
}

ScopedSimulatedOsVersion::~ScopedSimulatedOsVersion() { platform::setOsVersionQueryOverride(std::nullopt); }

}  // namespace ridgekit::sim
