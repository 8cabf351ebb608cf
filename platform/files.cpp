#include "platform/files.h"

#include <atomic>
#include <cstdio>

#include "platform/system_files.h"

namespace ridgekit::platform {

std::optional<std::vector<uint8_t>> readWholeFile(const std::string& path) {
  // The file comes from a place others may write: a directory, FIFO or device
  // there is refused without waiting on it.
  std::FILE* f = openRegularFileForReading(path);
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
  // Unique per process and per call, so concurrent writers never share a temporary file.
  static std::atomic<unsigned> counter{0};
  const std::string temp =
      path + ".tmp" + std::to_string(currentProcessId()) + "_" + std::to_string(counter.fetch_add(1));
  if (!writeNewFileDurably(temp, data, size)) return false;
  if (replaceFile(temp, path)) return true;
  std::remove(temp.c_str());
  return false;
}

}  // namespace ridgekit::platform
