#include "scoring/bundled_model.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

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
// The install layout, relative to the prefix, and the build tree.
#ifndef RIDGEKIT_INSTALL_LIBDIR
#define RIDGEKIT_INSTALL_LIBDIR "lib"
#endif
#ifndef RIDGEKIT_INSTALL_BINDIR
#define RIDGEKIT_INSTALL_BINDIR "bin"
#endif
#ifndef RIDGEKIT_INSTALL_MODELDIR
#define RIDGEKIT_INSTALL_MODELDIR "share/ridgekit"
#endif
#ifndef RIDGEKIT_BUILD_DIR
#define RIDGEKIT_BUILD_DIR ""
#endif

namespace ridgekit::scoring {
namespace {

std::string& hostPath() {
  static std::string path;
  return path;
}

// The model folder of the installed tree the running module lies in; empty
// when it lies elsewhere.
std::string& treeFolder() {
  static std::string folder;
  return folder;
}

bool isFile(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

}  // namespace

std::string installedModelPath() {
  if (!treeFolder().empty()) return (std::filesystem::path(treeFolder()) / "default.rkm").string();
  return RIDGEKIT_MODEL_INSTALL_PATH;
}

std::string installedTreeModelFolder() { return treeFolder(); }

namespace {

// The installed tree's model folder for a module file, or "" when the file
// lies in the build tree or in no install layout.
std::string treeFolderOf(const std::string& moduleFile) {
  namespace fs = std::filesystem;
  if (moduleFile.empty()) return "";
  std::error_code ec;
  const fs::path folder = fs::weakly_canonical(fs::absolute(fs::path(moduleFile), ec), ec).parent_path();
  if (ec) return "";
  const std::string build = RIDGEKIT_BUILD_DIR;
  if (!build.empty()) {
    const fs::path buildTree = fs::weakly_canonical(fs::path(build), ec);
    const fs::path rel = folder.lexically_relative(buildTree);
    if (!ec && !rel.empty() && *rel.begin() != "..") return "";  // a build tree uses the source tree's models
  }
  for (const char* sub : {RIDGEKIT_INSTALL_LIBDIR, RIDGEKIT_INSTALL_BINDIR}) {
    // The prefix is what remains of the folder without the install folder's parts.
    const fs::path part(sub);
    const std::vector<fs::path> parts(part.begin(), part.end());
    fs::path prefix = folder;
    bool matches = !parts.empty();
    for (auto it = parts.rbegin(); matches && it != parts.rend(); ++it) {
      matches = prefix.filename() == *it;
      prefix = prefix.parent_path();
    }
    if (matches) return (prefix / RIDGEKIT_INSTALL_MODELDIR).lexically_normal().string();
  }
  return "";
}

}  // namespace

void useInstalledTreeOf(const std::string& moduleFile) { treeFolder() = treeFolderOf(moduleFile); }
std::string sourceTreeModelPath() { return RIDGEKIT_MODEL_SOURCE_PATH; }

// The installed copy comes first: an installed library must not depend on a
// source tree that may have moved on; a build-tree library finds no installed
// copy (or the same model) and falls back to its own source tree.
std::string bundledModelPath() {
  if (!hostPath().empty()) return hostPath();
  if (!treeFolder().empty()) return installedModelPath();
  if (isFile(installedModelPath())) return installedModelPath();
  return sourceTreeModelPath();
}

void setBundledModelPath(const std::string& path) { hostPath() = path; }

std::string bundledModelPath(const std::string& fileName) {
  const auto beside = [&](const std::string& model) {
    return (std::filesystem::path(model).parent_path() / fileName).string();
  };
  if (!treeFolder().empty()) return beside(installedModelPath());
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
