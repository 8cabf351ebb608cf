// Host settings of the reader face that belong to no handle.
#include <optional>
#include <string>

#include "platform/biometric_framework.h"
#include "platform/usb_reader_ids.h"
#include "ridgekit/reader.h"

extern "C" {

RIDGEKIT_API void RIDGEKIT_CALL SetFrameworkLibraryPath(const char* path) {
  ridgekit::platform::setFrameworkLibraryPath(path != nullptr ? std::optional<std::string>(path) : std::nullopt);
}

RIDGEKIT_API int32_t RIDGEKIT_CALL SetUsbReaderIds(const char* ids) {
  const auto errors = ridgekit::platform::setHostUsbReaderIds(ids != nullptr ? ids : "");
  return errors.empty() ? 0 : 3;
}

}  // extern "C"
