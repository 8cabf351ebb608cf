/*
 * Reads a whole file into memory, and replaces a file by writing a uniquely named temporary beside
 * it, flushing it and renaming it over the target.
 */
#include "platform/files.h"

#include <atomic>
#include <cstdio>

#include "platform/win32/windows_api.h"

namespace ridgekit::platform {

std::optional<std::vector<uint8_t>> readWholeFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return std::nullopt;
  std::vector<uint8_t> data;
  uint8_t chunk[65536];
  std::size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) data.insert(data.end(), chunk, chunk + n);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return std::nullopt;
  return data;
}

bool writeFileAtomically(const std::string& path, const void* data, std::size_t size) {
  static std::atomic<unsigned> counter{0};
  const std::string temp =
      path + ".tmp" + std::to_string(::GetCurrentProcessId()) + "_" + std::to_string(counter.fetch_add(1));
  HANDLE file = ::CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  std::size_t done = 0;
  bool ok = true;
  while (done < size) {
    const std::size_t left = size - done;
    // WriteFile takes a 32-bit size, so writes go in pieces of at most 1 GiB.
    const DWORD want = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
    DWORD written = 0;
    if (!::WriteFile(file, bytes + done, want, &written, nullptr) || written == 0) {
      ok = false;
      break;
    }
    done += written;
  }
  if (ok && !::FlushFileBuffers(file)) ok = false;
  if (!::CloseHandle(file)) ok = false;
  if (ok && !::MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) ok = false;
  // On any failure, including a failed rename, the temporary is deleted.
  if (!ok) ::DeleteFileA(temp.c_str());
  return ok;
}

}  // namespace ridgekit::platform
