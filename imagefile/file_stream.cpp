/*
 * Opens image files for reading, refusing anything that is not a regular file, and measures an
 * open stream by seeking to its end and back.
 */
#include "imagefile/file_stream.h"

#include "base/error_registry.h"
#include "base/file_kind.h"

namespace ridgekit::imagefile {

ReadStream openReadStream(const char* name) {
  if (!base::refuseNonRegularFile(name)) return nullptr;
  ReadStream file(std::fopen(name, "rb"));
  if (!file) base::raiseError(base::kOpenFile, name);
  return file;
}

int64_t streamSize(std::FILE* file) {
  const long here = std::ftell(file);
  // A failed ftell, as on a pipe, gives -1 before any seek moves the stream.
  if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
  const long end = std::ftell(file);
  if (std::fseek(file, here, SEEK_SET) != 0) return -1;
  return end < 0 ? -1 : static_cast<int64_t>(end);
}

}  // namespace ridgekit::imagefile
