// The device of the supported family. For now it opens and closes the reader,
// holds the claim while it does, reports its properties and enumerates; the
// sensor set-up, calibration, settings, finger events and capture come on top.
#pragma once

#include "reader/reader_device.h"

namespace ridgekit::reader {

class FamilyDevice : public ReaderDevice {
 public:
  FamilyDevice(std::unique_ptr<transport::DeviceTransport> transport, const transport::TransportDescription& d);

  int32_t Open(int32_t index, int32_t reserved) override;
  int32_t GetProperties(ReaderProperties* out) override;
  int32_t Close() override;
  int32_t Enumerate(int32_t* count, const DeviceInfo** list) override;
};

}  // namespace ridgekit::reader
