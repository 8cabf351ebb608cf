#include "platform/system_files.h"

#include <sys/stat.h>

#include <cstdio>

#include "platform/win32/windows_api.h"

namespace ridgekit::platform {

uint32_t currentProcessId() { return ::GetCurrentProcessId(); }

bool writeNewFileDurably(const std::string& path, const void* data, std::size_t size) {
  HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  std::size_t done = 0;
  bool ok = true;
  while (done < size) {
    const std::size_t left = size - done;
    const DWORD want = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);  // WriteFile takes 32-bit sizes
    DWORD written = 0;
    if (!::WriteFile(file, bytes + done, want, &written, nullptr) || written == 0) {
      ok = false;
      break;
    }
    done += written;
  }
  if (ok && !::FlushFileBuffers(file)) ok = false;
  if (!::CloseHandle(file)) ok = false;
  if (!ok) ::DeleteFileA(path.c_str());
  return ok;
}

// The C runtime's rename refuses an existing target on Windows; this replaces it.
std::FILE* openRegularFileForReading(const std::string& path) {
  // Windows has no FIFOs in the file system; opening a directory fails, and a
  // device name (CON, NUL, COM1) opens as a character device, refused here.
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return nullptr;
  struct _stat info {};
  if (::_fstat(::_fileno(file), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) {
    std::fclose(file);
    return nullptr;
  }
  return file;
}

bool replaceFile(const std::string& from, const std::string& to) {
  return ::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

}  // namespace ridgekit::platform
