// LoadCachedMemory: a copy of the reader's memory kept in a file of the common
// documents folder, named after the reader's identifier.
#include <algorithm>
#include <cstddef>
#include <string>

#include "platform/files.h"
#include "platform/folders.h"
#include "transport/device_transport.h"
#include "transport/transport_codes.h"

namespace ridgekit::transport {
namespace {
// Suffix of the cache file after the identifier; says what the file holds.
constexpr const char* kMemoryCacheSuffix = "_memory.bin";
}  // namespace

int32_t DeviceTransport::LoadCachedMemory(uint8_t* buffer, uint32_t size) {
  if (buffer == nullptr) return kNotOpen;
  const std::string folder = platform::folderPath(platform::Folder::CommonDocuments, true);
  // The identifier comes from the device: it goes through the safe name helper so
  // it can never steer the path out of the folder.
  const std::string path = folder + platform::kPathSeparator +
                           platform::safeFileNamePart(std::string(identity_.identifier)) + kMemoryCacheSuffix;
  if (!folder.empty()) {
    // A cache file shorter than asked for is not used: it is read again from the reader and rewritten.
    if (const auto cached = platform::readWholeFile(path); cached && cached->size() >= size) {
      std::copy(cached->begin(), cached->begin() + static_cast<std::ptrdiff_t>(size), buffer);
      return kTransportOk;
    }
  }
  if (ReadMemory(buffer, size) != kTransportOk) return kDriverFailed;
  if (!folder.empty())
    platform::writeFileAtomically(path, buffer, size);  // a cache that cannot be written is no failure
  return kTransportOk;
}

}  // namespace ridgekit::transport
