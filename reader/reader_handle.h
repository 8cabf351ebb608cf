// The public reader handle: at most one opened device, to which it forwards
// nearly every operation through its operation table.
#pragma once

#include <memory>

#include "reader/reader_device.h"
#include "ridgekit/reader.h"

namespace ridgekit::reader {

struct HandleObject : ReaderHandle {
  std::unique_ptr<ReaderDevice> device;  // empty while no reader is open
};

// The operations of the handle that are not forwarded.
int32_t EnumerateReaders(ReaderHandle* handle, int32_t* count, const DeviceInfo** list);
int32_t OpenReader(ReaderHandle* handle, int32_t index, int32_t reserved);
int32_t CloseReader(ReaderHandle* handle);

// The device behind a handle, or nullptr.
ReaderDevice* DeviceOf(ReaderHandle* handle);

}  // namespace ridgekit::reader
