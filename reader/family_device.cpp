#include "reader/family_device.h"

#include <new>

#include "reader/enumeration.h"
#include "reader/status_codes.h"

namespace ridgekit::reader {
namespace {
// Output image and settings defaults of the family, reported before anything is set.
constexpr int32_t kOutWidth = 300;
constexpr int32_t kOutHeight = 400;
constexpr int32_t kDefaultBrightness = 50;
constexpr int32_t kDefaultGain = 64;
// The family's sensor answers at this bus address, and its driver moves image data in blocks of this size.
constexpr uint32_t kSensorBusAddress = 55;
constexpr uint32_t kBlockSize = 76800;
}  // namespace

FamilyDevice::FamilyDevice(std::unique_ptr<transport::DeviceTransport> transport,
                           const transport::TransportDescription& d)
    : ReaderDevice(std::move(transport), d) {
  if (transport_) {
    transport_->SetSensorBusAddress(&kSensorBusAddress);
    transport_->SetBlockSize(&kBlockSize);
  }
}

int32_t FamilyDevice::Open(int32_t, int32_t) {
  if (!transport_) return store(ReaderStatusRequestFailed);
  const bool framework = transport_->IsFrameworkTransport();
  int32_t result =
      MapTransportCode(transport_->OpenReader(static_cast<uint16_t>(description_.index & 0xFFFFu), framework));
  if (result == ReaderStatusOk) {
    result = ClaimDevice();
    if (result != ReaderStatusOk) {
      transport_->CloseReader();
      return store(result);
    }
    ReleaseDevice();
  }
  if (framework) transport_->Release();  // the claim the framework's open kept
  return store(result);
}

int32_t FamilyDevice::GetProperties(ReaderProperties* out) {
  if (out != nullptr) {
    *out = ReaderProperties{
        AnyReaderIndex,         0,           kOutWidth, kOutHeight, 0, kDefaultBrightness, description_.vendorId, 0,
        description_.productId, kDefaultGain};
  }
  return store(ReaderStatusOk);
}

int32_t FamilyDevice::Close() {
  const int32_t result = transport_ ? MapTransportCode(transport_->CloseReader()) : ReaderStatusRequestFailed;
  return store(result);
}

int32_t FamilyDevice::Enumerate(int32_t* count, const DeviceInfo** list) {
  const bool claimed = ClaimDevice() == ReaderStatusOk;
  const int32_t found = RunEnumeration();
  if (claimed) ReleaseDevice();
  if (count != nullptr) *count = found;
  if (list != nullptr) *list = EnumerationList();
  return store(ReaderStatusOk);
}

std::unique_ptr<ReaderDevice> CreateReaderDevice(std::unique_ptr<transport::DeviceTransport> transport,
                                                 const transport::TransportDescription& description) {
  return std::unique_ptr<ReaderDevice>(new (std::nothrow) FamilyDevice(std::move(transport), description));
}

}  // namespace ridgekit::reader
