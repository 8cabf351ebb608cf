// Hands a fuzzer's input to readers that take a file name: the bytes go to a
// file of this process in the temporary folder, rewritten for every input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/system_files.h"

namespace ridgekit::fuzz {

// A path in the temporary folder, unique to this process, ending in `suffix`.
// Memory-backed /dev/shm when there is one: every input is written and read
// back, and the settings writer flushes each file to the disk.
inline std::string scratchPath(const std::string& suffix) {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::is_directory("/dev/shm", ec)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
  return (folder / ("ridgekit-fuzz-" + std::to_string(platform::currentProcessId()) + suffix)).string();
}

// Writes the bytes to `path`, replacing it; false when that fails.
inline bool writeScratch(const std::string& path, const uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

}  // namespace ridgekit::fuzz
