/*
 * Wraps the Windows loader: loadLibrary opens a module by path, or the program itself for an empty
 * path; librarySymbol resolves exported names; freeLibrary drops the reference. A failed load or
 * lookup leaves the system error code in a per-thread slot. libraryError reads that slot once and
 * clears it, so each thread sees only its own last failure.
 */
#include "platform/dynamic_library.h"

#include <cstdint>
#include <cstring>

#include "platform/win32/windows_api.h"

namespace ridgekit::platform {
namespace {
// Zero means no failure is recorded; only a failed load or symbol lookup sets it.
thread_local DWORD tLoadError = 0;
}

LibraryHandle loadLibrary(const std::string& path) {
  HMODULE module = nullptr;
  if (path.empty()) {
    // The program itself, like a null name on the POSIX side; counted, so freeLibrary balances it.
    if (!::GetModuleHandleExA(0, nullptr, &module)) module = nullptr;
  } else {
    module = ::LoadLibraryA(path.c_str());
  }
  if (module == nullptr) tLoadError = ::GetLastError();
  return static_cast<LibraryHandle>(module);
}

void freeLibrary(LibraryHandle library) {
  if (library != nullptr) ::FreeLibrary(static_cast<HMODULE>(library));
}

void* librarySymbol(LibraryHandle library, const char* name) {
  if (library == nullptr || name == nullptr) return nullptr;
  FARPROC proc = ::GetProcAddress(static_cast<HMODULE>(library), name);
  if (proc == nullptr) tLoadError = ::GetLastError();
  void* address = nullptr;
  static_assert(sizeof address == sizeof proc);
  // Copied bytewise because a function pointer does not convert to void* by a plain cast; the
  // assert above guarantees that the sizes match.
  std::memcpy(&address, &proc, sizeof address);
  return address;
}

std::string libraryError() {
  const DWORD code = tLoadError;
  tLoadError = 0;
  if (code == 0) return "";
  char text[256] = {};
  const DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                   sizeof text, nullptr);
  std::string message = n > 0 ? std::string(text, n) : "";
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  // Gives "error <code>: <text>" with the system text's trailing line breaks removed, or "error
  // <code>" when no text is found; the result is empty when no failure was recorded.
  return "error " + std::to_string(code) + (message.empty() ? "" : ": " + message);
}

std::string thisModuleFile() {
  // Any object of this module names it; a static one of this file does.
  static const char anchor = 0;
  HMODULE module = nullptr;
  const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
  if (!::GetModuleHandleExA(flags, &anchor, &module)) return "";
  char name[MAX_PATH] = {};
  const DWORD n = ::GetModuleFileNameA(module, name, MAX_PATH);
  // A result of MAX_PATH means the name was cut off, so that case also gives an empty string.
  return n > 0 && n < MAX_PATH ? std::string(name, n) : "";
}

}  // namespace ridgekit::platform
