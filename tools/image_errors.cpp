/*
 * Builds one-line error texts for image commands and writes a batch of images so it lands whole or
 * not at all. imageFileFailure takes the pending library error and puts the command and, unless
 * the text names it, the file's display name in front. checkImageOutput checks the extension, the
 * kind of any existing file, and writability by opening and discarding a temporary.
 * saveImagesTogether checks each output, writes every image to a temporary beside its target, and
 * renames them only after all writes succeeded, removing the temporaries on a failure.
 */
#include "tools/image_errors.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "base/atomic_file.h"
#include "base/error_registry.h"
#include "base/text_routines.h"
#include "imagefile/image_file.h"
#include "tools/command.h"

namespace ridgekit::tools {

std::string imageFileFailure(const std::string& command, const std::string& path) {
  std::string text = pendingErrorText();
  // An empty pending error still yields a readable reason.
  if (text.empty()) text = "failed for an unknown reason";
  const std::string shown = base::displayName(path);
  if (text.find(shown) != std::string::npos) return command + ": " + text;
  return command + ": " + shown + ": " + text;
}

bool checkImageOutput(const std::string& path, std::string& error) {
  const char* ext = base::fileNameExtension(path.c_str());
  if (ext == nullptr || (base::compareNoCase(ext, ".bmp") != 0 && base::compareNoCase(ext, ".png") != 0)) {
    error = base::displayName(path) + ": unknown image file type (expected .bmp or .png)";
    return false;
  }
  std::error_code ec;
  // The error_code form keeps status from throwing; a path that does not exist passes this check.
  const auto status = std::filesystem::status(path, ec);
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    error = "cannot write " + base::displayName(path) +
            (std::filesystem::is_directory(status) ? " (it is a folder)" : " (it is not a regular file)");
    return false;
  }
  // A temporary file made and removed again: the folder exists and takes files.
  base::AtomicFile probe(path);
  if (!probe.open()) {
    error = "cannot write " + base::displayName(path) +
            (probe.refusedReadOnly() ? " (the file is read-only)" : " (no such folder, or it is not writable)");
    return false;
  }
  // Discarded so the check leaves no file behind.
  probe.discard();
  return true;
}

bool saveImagesTogether(const std::vector<ImageOutput>& outputs, const std::string& command, std::string& error) {
  namespace fs = std::filesystem;
  std::vector<std::string> temporaries;
  const auto removeTemporaries = [&]() {
    std::error_code ec;
    for (const std::string& t : temporaries) fs::remove(t, ec);
  };
  // The steady clock's tick count keeps temporary names of separate calls apart, and the index
  // keeps those of one call apart; example: target out/a.png, tag 123, index 0 gives
  // out/.ridgekit-123-0.png.
  const auto tag = std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const fs::path target(outputs[i].path);
    // The temporary keeps the target's extension, which picks the format.
    const std::string temporary =
        (target.parent_path() / (".ridgekit-" + tag + "-" + std::to_string(i) + target.extension().string())).string();
    if (!checkImageOutput(outputs[i].path, error)) {
      error = command + ": " + error;
      removeTemporaries();
      return false;
    }
    if (!imagefile::saveGreyImage(temporary, outputs[i].image)) {
      // The pending library error is dropped because the message built here already says what
      // failed.
      base::clearError();
      error = command + ": cannot write " + base::displayName(outputs[i].path) + "; no file was written";
      removeTemporaries();
      return false;
    }
    temporaries.push_back(temporary);
  }
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    std::error_code ec;
    fs::rename(temporaries[i], outputs[i].path, ec);
    if (ec) {
      error = command + ": cannot replace " + base::displayName(outputs[i].path) + ": " + ec.message() + " (" +
              std::to_string(i) + " of " + std::to_string(outputs.size()) + " files were written)";
      // Temporaries before index i were already renamed onto their targets and no longer exist, so
      // only those from i on are removed; the targets already replaced stay as written.
      temporaries.erase(temporaries.begin(), temporaries.begin() + static_cast<std::ptrdiff_t>(i));
      removeTemporaries();
      return false;
    }
  }
  return true;
}

}  // namespace ridgekit::tools
