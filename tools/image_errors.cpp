#include "tools/image_errors.h"

#include "tools/command.h"

namespace ridgekit::tools {

std::string imageFileFailure(const std::string& command, const std::string& path) {
  std::string text = pendingErrorText();
  if (text.empty()) text = "failed for an unknown reason";
  if (text.find(path) != std::string::npos) return command + ": " + text;
  return command + ": " + path + ": " + text;
}

}  // namespace ridgekit::tools
