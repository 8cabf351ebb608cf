/*
 * Keeps one process-wide, counted binding of the framework library under a single mutex. The first
 * bindFramework loads the library and fills the entry-point table; later binds only count another
 * user. The library path is read only when the library loads, so a new path takes effect at the
 * next first bind.
 */
#include "platform/biometric_framework.h"

#include <mutex>

#include "platform/dynamic_library.h"

namespace ridgekit::platform {
namespace {

// A function-local static, so the binding is built on first use.
struct Binding {
  std::mutex mutex;
  LibraryHandle library = nullptr;
  uint32_t users = 0;
  FrameworkEntryPoints entries;
  std::optional<std::string> path;
};

Binding& binding() {
  static Binding b;
  return b;
}

}  // namespace

bool bindFramework() {
  Binding& b = binding();
  std::lock_guard lock(b.mutex);
  if (b.library != nullptr) {
    ++b.users;
    return true;
  }
  b.library = loadLibrary(b.path.value_or(kDefaultFrameworkLibrary));
  // A failed load leaves users at 0 and the entry points empty.
  if (b.library == nullptr) return false;
  b.users = 1;
  b.entries.openSession = libraryFunction<FrameworkOpenSessionFn>(b.library, kFrameworkOpenSessionName);
  b.entries.closeSession = libraryFunction<FrameworkCloseSessionFn>(b.library, kFrameworkCloseSessionName);
  b.entries.enumUnits = libraryFunction<FrameworkEnumUnitsFn>(b.library, kFrameworkEnumUnitsName);
  b.entries.free = libraryFunction<FrameworkFreeFn>(b.library, kFrameworkFreeName);
  b.entries.lockUnit = libraryFunction<FrameworkLockUnitFn>(b.library, kFrameworkLockUnitName);
  b.entries.unlockUnit = libraryFunction<FrameworkUnlockUnitFn>(b.library, kFrameworkUnlockUnitName);
  b.entries.controlUnit = libraryFunction<FrameworkControlUnitFn>(b.library, kFrameworkControlUnitName);
  return true;
}

void unbindFramework() {
  Binding& b = binding();
  std::lock_guard lock(b.mutex);
  // Unbinding while unbound changes nothing, so the count cannot go below 0. Otherwise only the
  // user whose decrement reaches 0 goes on to free the library. Example: after two binds, the
  // first unbind leaves users at 1 and returns.
  if (b.users == 0 || --b.users > 0) return;
  // Cleared before freeing, so a copy taken afterwards holds no addresses in the unloaded library.
  b.entries = FrameworkEntryPoints{};
  freeLibrary(b.library);
  b.library = nullptr;
}

bool frameworkBound() {
  Binding& b = binding();
  std::lock_guard lock(b.mutex);
  return b.library != nullptr;
}

FrameworkEntryPoints frameworkEntryPoints() {
  Binding& b = binding();
  std::lock_guard lock(b.mutex);
  return b.entries;
}

std::string frameworkLibraryPath() {
  Binding& b = binding();
  std::lock_guard lock(b.mutex);
  return b.path.value_or(kDefaultFrameworkLibrary);
}

void setFrameworkLibraryPath(std::optional<std::string> path) {
  Binding& b = binding();
  std::lock_guard lock(b.mutex);
  // An empty string counts as no path, so the default applies again.
  b.path = (path && !path->empty()) ? std::move(path) : std::nullopt;
}

}  // namespace ridgekit::platform
