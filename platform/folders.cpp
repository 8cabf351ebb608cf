/*
 * Resolves the two documents folders from a process-wide override or the system default, read
 * under one mutex, then trims trailing separators and optionally creates the folder; also turns
 * outside text into a file-name part.
 */
#include "platform/folders.h"

#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/system_folders.h"

namespace ridgekit::platform {
namespace {

std::mutex gMutex;
std::optional<std::string> gOverride[2];

}  // namespace

std::string folderPath(Folder folder, bool create) {
  std::string path;
  {
    std::lock_guard lock(gMutex);
    // Slot 0 holds the user documents override, slot 1 the common one.
    const auto& o = gOverride[folder == Folder::UserDocuments ? 0 : 1];
    path = o ? *o : systemFolderPath(folder);
  }
  while (path.size() > 1 && (path.back() == '/' || path.back() == kPathSeparator)) path.pop_back();
  if (path.empty()) return path;
  if (create) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // Success is judged by a folder existing afterwards, so an already present folder counts and a
    // file in the way gives empty.
    if (!std::filesystem::is_directory(path, ec)) return "";
  }
  return path;
}

void setFolderOverride(Folder folder, std::optional<std::string> path) {
  std::lock_guard lock(gMutex);
  gOverride[folder == Folder::UserDocuments ? 0 : 1] = std::move(path);
}

std::string safeFileNamePart(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    const bool keep =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!keep) c = '_';
  }
  return out;
}

}  // namespace ridgekit::platform
