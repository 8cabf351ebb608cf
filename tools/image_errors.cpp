#include "tools/image_errors.h"

#include "base/text_routines.h"
#include "tools/command.h"

namespace ridgekit::tools {

std::string imageFileFailure(const std::string& command, const std::string& path) {
  std::string text = pendingErrorText();
  if (text.empty()) text = "failed for an unknown reason";
  const std::string shown = base::displayName(path);
  if (text.find(shown) != std::string::npos) return command + ": " + text;
  return command + ": " + shown + ": " + text;
}

}  // namespace ridgekit::tools
