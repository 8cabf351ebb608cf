#include "platform/system_folders.h"

#include "platform/win32/windows_api.h"
// After the main Windows header, which it needs.
#include <shlobj.h>

namespace ridgekit::platform {

std::string systemFolderPath(Folder folder) {
  // The shell's folder query (present on every Windows version the library runs on).
  const int id = folder == Folder::UserDocuments ? CSIDL_PERSONAL : CSIDL_COMMON_DOCUMENTS;
  char path[MAX_PATH] = {};
  if (FAILED(::SHGetFolderPathA(nullptr, id, nullptr, SHGFP_TYPE_CURRENT, path))) return "";
  return path;
}

}  // namespace ridgekit::platform
