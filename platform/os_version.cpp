#include "platform/os_version.h"

#include <sys/utsname.h>

#include <cstdlib>

namespace ridgekit::platform {

bool queryOsVersion(OsVersion* out) {
  if (out == nullptr) return false;
  utsname u{};
  if (uname(&u) != 0) return false;
  const char* p = u.release;
  uint32_t parts[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(p, &end, 10);
    if (end == p) {
      if (i == 0) return false;
      break;
    }
    parts[i] = static_cast<uint32_t>(v);
    if (*end != '.') break;
    p = end + 1;
  }
  *out = OsVersion{parts[0], parts[1], parts[2]};
  return true;
}

}  // namespace ridgekit::platform
