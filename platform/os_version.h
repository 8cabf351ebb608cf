// The operating system's version.
#pragma once

#include <cstdint>

namespace ridgekit::platform {

struct OsVersion {
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t build = 0;  // the third number of the release, 0 when absent
};

// False when the system does not tell.
bool queryOsVersion(OsVersion* out);

}  // namespace ridgekit::platform
