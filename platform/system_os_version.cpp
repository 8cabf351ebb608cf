#include "platform/system_os_version.h"

#include <sys/utsname.h>

#include <cstdlib>
#include <cstring>

namespace ridgekit::platform {
namespace {

using ReleaseQueryFn = int (*)(utsname*);

// Up to three dot-separated numbers from the start of a release text ("6.1.0-rc2" gives 6, 1, 0).
bool parseRelease(const char* text, uint32_t parts[3]) {
  const char* p = text;
  for (int i = 0; i < 3; ++i) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(p, &end, 10);
    if (end == p) return i > 0;
    parts[i] = static_cast<uint32_t>(v);
    if (*end != '.') return true;
    p = end + 1;
  }
  return true;
}

}  // namespace

bool queryOsVersion(OsVersion* out) {
  if (out == nullptr) return false;
  utsname u{};
  if (uname(&u) != 0) return false;
  uint32_t parts[3] = {0, 0, 0};
  if (!parseRelease(u.release, parts)) return false;
  *out = OsVersion{parts[0], parts[1], parts[2]};
  return true;
}

// The C library, part of the program, exports the system's release query.
const char* systemOsVersionLibrary() { return ""; }
const char* systemOsVersionQueryName() { return "uname"; }

bool callSystemOsVersionQuery(void* entry, OsVersionRecord* record) {
  ReleaseQueryFn release = nullptr;
  std::memcpy(&release, &entry, sizeof release);
  utsname u{};
  if (release(&u) != 0) return false;
  uint32_t parts[3] = {0, 0, 0};
  if (!parseRelease(u.release, parts)) return false;
  record->major = parts[0];
  record->minor = parts[1];
  record->build = parts[2];
  record->platformId = kOsPlatformId;
  std::memset(record->detail, 0, sizeof record->detail);
  std::strncpy(record->detail, u.release, sizeof record->detail - 1);
  return true;
}

}  // namespace ridgekit::platform
