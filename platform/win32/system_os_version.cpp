#include "platform/system_os_version.h"

#include <cstring>

#include "platform/win32/windows_api.h"

namespace ridgekit::platform {
namespace {

using VersionQueryFn = LONG(WINAPI*)(OSVERSIONINFOW*);

}  // namespace

bool queryOsVersion(OsVersion* out) {
  if (out == nullptr) return false;
  OsVersionQuery q;
  OsVersionRecord record;
  record.size = kOsVersionRecordSize;
  if (!q.query(&record)) return false;
  *out = OsVersion{record.major, record.minor, record.build};
  return true;
}

// The system's version query, bound by name from the system library: the
// documented query lies about versions past the program's manifest.
const char* systemOsVersionLibrary() { return "ntdll.dll"; }
const char* systemOsVersionQueryName() { return "RtlGetVersion"; }

bool callSystemOsVersionQuery(void* entry, OsVersionRecord* record) {
  VersionQueryFn fn = nullptr;
  std::memcpy(&fn, &entry, sizeof fn);
  OSVERSIONINFOW info;
  std::memset(&info, 0, sizeof info);
  info.dwOSVersionInfoSize = sizeof info;
  if (fn(&info) != 0) return false;
  record->major = info.dwMajorVersion;
  record->minor = info.dwMinorVersion;
  record->build = info.dwBuildNumber;
  record->platformId = info.dwPlatformId;
  std::memset(record->detail, 0, sizeof record->detail);
  // The service-pack text, narrowed (it is plain ASCII).
  for (std::size_t i = 0; i + 1 < sizeof record->detail && info.szCSDVersion[i] != 0; ++i) {
    record->detail[i] = static_cast<char>(info.szCSDVersion[i] < 0x80 ? info.szCSDVersion[i] : L'?');
  }
  return true;
}

}  // namespace ridgekit::platform
