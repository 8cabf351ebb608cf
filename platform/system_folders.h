// The operating system's own paths of the documents folders, used when no
// override is set (platform/folders.h). One implementation per platform.
#pragma once

#include <string>

#include "platform/folders.h"

namespace ridgekit::platform {

// Empty when the system knows no such folder.
std::string systemFolderPath(Folder folder);

}  // namespace ridgekit::platform
