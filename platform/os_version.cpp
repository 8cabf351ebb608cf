#include "platform/os_version.h"

#include <mutex>

#include "platform/dynamic_library.h"
#include "platform/system_os_version.h"

namespace ridgekit::platform {
namespace {

std::mutex gOverrideMutex;
std::optional<OsVersionQueryFn> gOverride;

}  // namespace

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
  library_ = loadLibrary(systemOsVersionLibrary());
  entry_ = librarySymbol(library_, systemOsVersionQueryName());
}

OsVersionQuery::~OsVersionQuery() { freeLibrary(library_); }

bool OsVersionQuery::available() const { return isReplaced_ ? replaced_ != nullptr : entry_ != nullptr; }

bool OsVersionQuery::query(OsVersionRecord* record) const {
  if (record == nullptr || record->size != kOsVersionRecordSize || !available()) return false;
  if (isReplaced_) return replaced_(record) != 0;
  return callSystemOsVersionQuery(entry_, record);
}

}  // namespace ridgekit::platform
