// A simulated system version for the platform's version query, so the
// framework's version check can be run for any version on any machine.
#pragma once

#include <cstdint>

#include "platform/os_version.h"

namespace ridgekit::sim {

// The version simulatedOsVersionQuery reports (6.1 until set otherwise).
void setSimulatedOsVersion(uint32_t major, uint32_t minor);
// A query for platform::setOsVersionQueryOverride; refuses a record whose size is not 148.
int32_t simulatedOsVersionQuery(platform::OsVersionRecord* record);

// Installs the simulated query for the lifetime of the object (restoring the platform's own at its end).
class ScopedSimulatedOsVersion {
 public:
  ScopedSimulatedOsVersion(uint32_t major, uint32_t minor);
  ~ScopedSimulatedOsVersion();
  ScopedSimulatedOsVersion(const ScopedSimulatedOsVersion&) = delete;
  ScopedSimulatedOsVersion& operator=(const ScopedSimulatedOsVersion&) = delete;
};

}  // namespace ridgekit::sim
