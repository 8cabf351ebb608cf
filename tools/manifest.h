// Manifests of labelled images: the CSV that `ridgekit synth` writes
// (file,label,material,seed,finger,truth), or any CSV with the columns file
// and label and optionally dpi, set, group and material; read by train, eval
// and cv.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ridgekit::tools {

struct ManifestEntry {
  std::string path;      // the image file, relative names taken from the manifest's folder
  int label = 0;         // 1 live, 0 artificial
  std::string material;  // "" when the manifest has no material column
  int32_t dpi = 0;       // the image's resolution; 0 when the manifest gives none
  std::string set;       // the data set it belongs to; "" when none is given
  // The finger or replica it shows, for folds that never split one: the
  // group column; else the finger column (synthetic sets); else the finger
  // number of a name <finger>_<impression>.<ext>, within its set (or
  // folder) and class; else the file alone. Never empty.
  std::string group;
};

// Reads a manifest; needs the columns file and label, uses material, dpi
// (100..2000, or empty), set, group and finger when present. False with a
// one-line reason in `error` (naming the file and line).
bool readManifest(const std::string& path, std::vector<ManifestEntry>& out, std::string& error);

// Numbers the distinct groups of `entries` 0, 1, ... in the order of their names.
std::vector<int32_t> groupNumbers(const std::vector<ManifestEntry>& entries);

}  // namespace ridgekit::tools
