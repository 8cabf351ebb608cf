/*
 * Classifies a path with std::filesystem::status and lets readers turn a directory or special file
 * into a pending code-7 error before they open it. A missing path passes, so the reader's own open
 * reports that failure.
 */
#include "base/file_kind.h"

#include <filesystem>
#include <new>
#include <system_error>

#include "base/error_registry.h"

namespace ridgekit::base {

FileKind fileKindOf(const std::string& path) {
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  // A failure to examine the path counts as missing, so the later open raises the error itself.
  if (ec || !std::filesystem::exists(status)) return FileKind::kMissing;
  if (std::filesystem::is_regular_file(status)) return FileKind::kRegular;
  if (std::filesystem::is_directory(status)) return FileKind::kDirectory;
  return FileKind::kOther;
}

bool refuseNonRegularFile(const std::string& path) {
  // Building the message with path + text allocates, and that allocation may throw std::bad_alloc.
  try {
    switch (fileKindOf(path)) {
      case FileKind::kRegular:
      case FileKind::kMissing:
        return true;
      case FileKind::kDirectory:
        raiseError(kOpenFile, path + " (a directory, not a file)");
        return false;
      case FileKind::kOther:
        raiseError(kOpenFile, path + " (not a regular file: a pipe, device or socket)");
        return false;
    }
  } catch (const std::bad_alloc&) {
    // Readers sit under the C interface, which nothing may throw through.
    raiseError(kOutOfMemory);
    return false;
  }
  // Reached only for a value outside the four enumerators.
  return true;
}

}  // namespace ridgekit::base
