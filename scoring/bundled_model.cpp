#include "scoring/bundled_model.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/error_registry.h"
#include "ridgekit/scoring.h"
#include "scoring/scoring_context.h"

// Both paths are set by the build (scoring/CMakeLists.txt).
#ifndef RIDGEKIT_MODEL_INSTALL_PATH
#define RIDGEKIT_MODEL_INSTALL_PATH ""
#endif
#ifndef RIDGEKIT_MODEL_SOURCE_PATH
#define RIDGEKIT_MODEL_SOURCE_PATH ""
#endif

namespace ridgekit::scoring {
namespace {

std::string& hostPath() {
  static std::string path;
  return path;
}

bool isFile(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

}  // namespace

std::string installedModelPath() { return RIDGEKIT_MODEL_INSTALL_PATH; }
std::string sourceTreeModelPath() { return RIDGEKIT_MODEL_SOURCE_PATH; }

// The installed copy comes first: an installed library must not depend on a
// source tree that may have moved on; a build-tree library finds no installed
// copy (or the same model) and falls back to its own source tree.
std::string bundledModelPath() {
  if (!hostPath().empty()) return hostPath();
  if (isFile(installedModelPath())) return installedModelPath();
  return sourceTreeModelPath();
}

void setBundledModelPath(const std::string& path) { hostPath() = path; }

std::string bundledModelPath(const std::string& fileName) {
  const auto beside = [&](const std::string& model) {
    return (std::filesystem::path(model).parent_path() / fileName).string();
  };
  if (isFile(installedModelPath()) && isFile(beside(installedModelPath()))) return beside(installedModelPath());
  return beside(sourceTreeModelPath());
}

}  // namespace ridgekit::scoring

namespace scoring = ridgekit::scoring;

extern "C" {

RIDGEKIT_API void RIDGEKIT_CALL setDefaultModelPath(const char* path) {
  scoring::setBundledModelPath(path != nullptr ? path : "");
}

RIDGEKIT_API int32_t RIDGEKIT_CALL defaultModelPath(char* buffer, int32_t size) {
  const std::string path = scoring::bundledModelPath();
  const auto needed = static_cast<int32_t>(path.size() + 1);
  if (buffer != nullptr && size >= needed) std::memcpy(buffer, path.c_str(), path.size() + 1);
  return needed;
}

RIDGEKIT_API int32_t RIDGEKIT_CALL loadDefaultModel(void) {
  return scoring::loadModelFile(scoring::bundledModelPath());
}

}  // extern "C"
