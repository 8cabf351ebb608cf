// Model file images whose enciphered fields are held plain, so that mutated
// support vectors and sample values reach the checks behind the cipher.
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
  ridgekit::model::parseModelFile(bytes, "fuzz.rkm", all, contents, ridgekit::model::ModelCipher::kPlain);
  ridgekit::base::clearError();
  ridgekit::fuzz::writeBack(contents, ridgekit::model::ModelCipher::kPlain);
  ridgekit::fuzz::useModel(contents);
  ridgekit::base::clearError();
  return 0;
}
