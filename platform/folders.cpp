#include "platform/folders.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace ridgekit::platform {
namespace {

std::mutex gMutex;
std::optional<std::string> gOverride[2];

std::string envOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return (value != nullptr && value[0] == '/') ? std::string(value) : fallback;
}

std::string defaultPath(Folder folder) {
  const char* home = std::getenv("HOME");
  const std::string homeDir = (home != nullptr && home[0] == '/') ? home : "";
  if (folder == Folder::UserDocuments) {
    return envOr("XDG_DOCUMENTS_DIR", homeDir.empty() ? "" : homeDir + "/Documents");
  }
  const std::string data = envOr("XDG_DATA_HOME", homeDir.empty() ? "" : homeDir + "/.local/share");
  return data.empty() ? "" : data + "/ridgekit";
}

}  // namespace

std::string folderPath(Folder folder, bool create) {
  std::string path;
  {
    std::lock_guard lock(gMutex);
    const auto& o = gOverride[folder == Folder::UserDocuments ? 0 : 1];
    path = o ? *o : defaultPath(folder);
  }
  while (path.size() > 1 && path.back() == kPathSeparator) path.pop_back();
  if (path.empty()) return path;
  if (create) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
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
