#include "platform/system_folders.h"

#include <cstdlib>

namespace ridgekit::platform {
namespace {

std::string envOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return (value != nullptr && value[0] == '/') ? std::string(value) : fallback;
}

}  // namespace

std::string systemFolderPath(Folder folder) {
  const char* home = std::getenv("HOME");
  const std::string homeDir = (home != nullptr && home[0] == '/') ? home : "";
  if (folder == Folder::UserDocuments) {
    return envOr("XDG_DOCUMENTS_DIR", homeDir.empty() ? "" : homeDir + "/Documents");
  }
  const std::string data = envOr("XDG_DATA_HOME", homeDir.empty() ? "" : homeDir + "/.local/share");
  return data.empty() ? "" : data + "/ridgekit";
}

}  // namespace ridgekit::platform
