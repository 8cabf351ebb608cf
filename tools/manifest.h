// Manifests of labelled images: the CSV that `ridgekit synth` writes
// (file,label,material,seed,finger,truth), read by train and eval.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ridgekit::tools {

struct ManifestEntry {
  std::string path;      // the image file, relative names taken from the manifest's folder
  int label = 0;         // 1 live, 0 artificial
  std::string material;  // "" when the manifest has no material column
  // Images of one finger: the group column, else the finger column; "" with neither.
  std::string group;
  int32_t dpi = 0;  // the dpi column, 0 without one
  std::string set;  // the set column ("" without one)
};

// Reads a manifest; needs the columns file and label, uses material, group
// (or finger), dpi and set when present. False with a one-line reason in `error` (naming the file and line).
bool readManifest(const std::string& path, std::vector<ManifestEntry>& out, std::string& error);

}  // namespace ridgekit::tools
