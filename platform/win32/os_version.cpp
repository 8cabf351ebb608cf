/*
 * Reads the Windows version through the system's own version routine, looked up at run time,
 * unless a test override is installed. OsVersionQuery decides at construction: with an override it
 * keeps that function and loads nothing. Otherwise it loads the system library and resolves the
 * routine. query then fills an OsVersionRecord from whichever of the two it holds.
 */
#include "platform/os_version.h"

#include <cstring>
#include <mutex>

#include "platform/dynamic_library.h"
#include "platform/win32/windows_api.h"

namespace ridgekit::platform {
namespace {

std::mutex gOverrideMutex;
std::optional<OsVersionQueryFn> gOverride;

// The system's version query, bound by name from the system library: the
// documented query lies about versions past the program's manifest.
constexpr const char* kSystemLibrary = "ntdll.dll";
constexpr const char* kVersionQueryName = "RtlGetVersion";
using VersionQueryFn = LONG(WINAPI*)(OSVERSIONINFOW*);

bool callQuery(void* entry, OSVERSIONINFOW* info) {
  if (entry == nullptr) return false;
  VersionQueryFn fn = nullptr;
  // Moved bytewise from void* to the function-pointer type, because no plain cast converts between
  // them.
  std::memcpy(&fn, &entry, sizeof fn);
  std::memset(info, 0, sizeof *info);
  info->dwOSVersionInfoSize = sizeof *info;
  // A zero status is success.
  return fn(info) == 0;
}

}  // namespace

bool queryOsVersion(OsVersion* out) {
  if (out == nullptr) return false;
  OsVersionQuery q;
  OsVersionRecord record;
  record.size = kOsVersionRecordSize;
  // query refuses the record unless its size field matches kOsVersionRecordSize.
  if (!q.query(&record)) return false;
  *out = OsVersion{record.major, record.minor, record.build};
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
  // If loading fails, librarySymbol gets a null handle and returns null, so available() reports
  // false.
  library_ = loadLibrary(kSystemLibrary);
  entry_ = librarySymbol(library_, kVersionQueryName);
}

OsVersionQuery::~OsVersionQuery() { freeLibrary(library_); }

bool OsVersionQuery::available() const { return isReplaced_ ? replaced_ != nullptr : entry_ != nullptr; }

bool OsVersionQuery::query(OsVersionRecord* record) const {
  if (record == nullptr || record->size != kOsVersionRecordSize || !available()) return false;
  if (isReplaced_) return replaced_(record) != 0;
  OSVERSIONINFOW info;
  if (!callQuery(entry_, &info)) return false;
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
