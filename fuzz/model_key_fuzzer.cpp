// Model key files: hexadecimal key and check value with comments and blanks.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/error_registry.h"
#include "fuzz/fuzz_file.h"
#include "model/model_key.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const std::string path = ridgekit::fuzz::scratchPath(".key");
  if (!ridgekit::fuzz::writeScratch(path, data, size)) return 0;
  ridgekit::model::ModelKey key;
  (void)ridgekit::model::readModelKeyFile(path, key);
  ridgekit::base::clearError();
  return 0;
}
