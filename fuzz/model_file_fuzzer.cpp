// Whole model files, enciphered as stored: the header, the check block and
// every section the reader takes, then scoring with what was loaded.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/error_registry.h"
#include "fuzz/model_use.h"
#include "model/model_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  ridgekit::model::ModelSections all;
  all.samples = true;
  ridgekit::model::ModelFileContents contents;
  ridgekit::model::parseModelFile(bytes, "fuzz.rkm", all, contents);
  ridgekit::base::clearError();
  ridgekit::fuzz::writeBack(contents, ridgekit::model::ModelCipher::kEnciphered);
  ridgekit::fuzz::useModel(contents);
  ridgekit::base::clearError();
  return 0;
}
