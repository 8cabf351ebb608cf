// Host settings of the reader face that belong to no handle.
#include <optional>
#include <string>

#include "platform/biometric_framework.h"
#include "platform/usb_reader_ids.h"
#include "reader/abi_barrier.h"
#include "ridgekit/reader.h"

extern "C" {

// A null path is passed on as an empty optional, not as an empty string.
RIDGEKIT_API void RIDGEKIT_CALL SetFrameworkLibraryPath(const char* path) {
  ridgekit::reader::Guarded<void>("SetFrameworkLibraryPath", [&] {
    ridgekit::platform::setFrameworkLibraryPath(path != nullptr ? std::optional<std::string>(path) : std::nullopt);
  });
}

// A null list is read as an empty string. The result is ReaderStatusOk only when the platform
// returns no errors, else ReaderStatusInvalidArgument.
RIDGEKIT_API int32_t RIDGEKIT_CALL SetUsbReaderIds(const char* ids) {
  return ridgekit::reader::Guarded<int32_t>("SetUsbReaderIds", [&] {
    const auto errors = ridgekit::platform::setHostUsbReaderIds(ids != nullptr ? ids : "");
    return errors.empty() ? ReaderStatusOk : ReaderStatusInvalidArgument;
  });
}

}  // extern "C"
