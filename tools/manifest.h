// Manifests of labelled images: the CSV that `ridgekit synth` writes
// (file,label,material,seed,finger,truth), read by train and eval.
#pragma once

#include <string>
#include <vector>

namespace ridgekit::tools {

struct ManifestEntry {
  std::string path;      // the image file, relative names taken from the manifest's folder
  int label = 0;         // 1 live, 0 artificial
  std::string material;  // "" when the manifest has no material column
};

// Reads a manifest; needs the columns file and label, uses material when
// present. False with a one-line reason in `error` (naming the file and line).
bool readManifest(const std::string& path, std::vector<ManifestEntry>& out, std::string& error);

}  // namespace ridgekit::tools
