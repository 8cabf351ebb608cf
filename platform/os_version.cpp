#include "platform/os_version.h"

#include <sys/utsname.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/dynamic_library.h"

namespace ridgekit::platform {
namespace {

std::mutex gOverrideMutex;
std::optional<OsVersionQueryFn> gOverride;

// The name under which the C library exports the system's release query.
constexpr const char* kReleaseQueryName = "uname";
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

void setOsVersionQueryOverride(std::optional<OsVersionQueryFn> query) {
  std::lock_guard lock(gOverrideMutex);
  gOverride = query;
}

OsVersionQuery::OsVersionQuery() {
  {
    std::lock_guard lock(gOverrideMutex);
    if (gOverride) {
      isReplaced_ = true;
      replaced_ = *gOverride;
      return;
    }
  }
  library_ = loadLibrary("");
  entry_ = librarySymbol(library_, kReleaseQueryName);
}

OsVersionQuery::~OsVersionQuery() { freeLibrary(library_); }

bool OsVersionQuery::available() const { return isReplaced_ ? replaced_ != nullptr : entry_ != nullptr; }

bool OsVersionQuery::query(OsVersionRecord* record) const {
  if (record == nullptr || record->size != kOsVersionRecordSize || !available()) return false;
  if (isReplaced_) return replaced_(record) != 0;
  ReleaseQueryFn release = nullptr;
  std::memcpy(&release, &entry_, sizeof release);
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
