#include "platform/dynamic_library.h"

#include <dlfcn.h>

namespace ridgekit::platform {

LibraryHandle loadLibrary(const std::string& path) {
  // Every entry point resolved now (a module with an unresolved reference does not
  // load at all), and its symbols kept out of the global namespace.
  return ::dlopen(path.empty() ? nullptr : path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void freeLibrary(LibraryHandle library) {
  if (library != nullptr) ::dlclose(library);
}

void* librarySymbol(LibraryHandle library, const char* name) {
  if (library == nullptr || name == nullptr) return nullptr;
  ::dlerror();  // clear a stale message
  return ::dlsym(library, name);
}

std::string libraryError() {
  const char* text = ::dlerror();
  return text != nullptr ? text : "";
}

std::string thisModuleFile() {
  // Any object of this module names it; a static one of this file does.
  static const char anchor = 0;
  Dl_info info{};
  if (::dladdr(&anchor, &info) == 0 || info.dli_fname == nullptr) return "";
  return info.dli_fname;
}

}  // namespace ridgekit::platform
