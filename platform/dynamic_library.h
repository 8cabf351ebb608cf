// Shared objects loaded at run time, and their entry points looked up by name.
#pragma once

#include <cstring>
#include <string>

namespace ridgekit::platform {

// An opaque loaded module; nullptr stands for "not loaded".
using LibraryHandle = void*;

// Loads the shared object at path (a bare name is searched the platform's usual
// way); an empty path gives the running program with every library it has loaded.
// nullptr when it does not load. Each successful load is matched by one freeLibrary.
LibraryHandle loadLibrary(const std::string& path);
void freeLibrary(LibraryHandle library);
// The address of the named entry point, nullptr when the module has none.
void* librarySymbol(LibraryHandle library, const char* name);
// The loader's text for the last failure of this thread ("" when none).
std::string libraryError();

// The file of the module (program or shared library) that holds this library's
// code, as the loader knows it; "" when it cannot tell. An installed library
// finds its data files relative to it.
std::string thisModuleFile();

// The entry point as a function pointer of type Fn (nullptr when missing).
template <typename Fn>
Fn libraryFunction(LibraryHandle library, const char* name) {
  void* address = librarySymbol(library, name);
  Fn fn = nullptr;
  static_assert(sizeof fn == sizeof address);
  std::memcpy(&fn, &address, sizeof fn);  // object to function pointer without a conditionally-supported cast
  return fn;
}

}  // namespace ridgekit::platform
