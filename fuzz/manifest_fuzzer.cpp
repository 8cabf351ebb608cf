// Manifests (CSV of labelled images) as train, eval and cv read them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_file.h"
#include "tools/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const std::string path = ridgekit::fuzz::scratchPath("-manifest.csv");
  if (!ridgekit::fuzz::writeScratch(path, data, size)) return 0;
  std::vector<ridgekit::tools::ManifestEntry> entries;
  std::string error;
  if (ridgekit::tools::readManifest(path, entries, error)) {
    (void)ridgekit::tools::groupNumbers(entries);
    for (const auto& e : entries) {
      if (e.group.empty()) __builtin_trap();  // never empty, as promised
    }
  }
  return 0;
}
