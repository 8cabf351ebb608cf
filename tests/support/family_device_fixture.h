// Test fixture with an opened family device on a simulated reader.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "reader/family_device.h"
#include "reader/reader_handle.h"
#include "sim/sim_reader_bay.h"
#include "tests/support/handle_guard.h"
#include "tests/support/sim_fixture.h"

namespace ridgekit::testsupport {

class FamilyDeviceFixture : public SimFixture {
 protected:
  // Opens the reader at the index through a new handle; the device, or nullptr when the open failed.
  reader::FamilyDevice* open(uint16_t index = 0) {
    lastHandle = handles.make();
    lastOpen = lastHandle->ops->Open(lastHandle, index, 0);
    auto* device = dynamic_cast<reader::FamilyDevice*>(reader::DeviceOf(lastHandle));
    return lastOpen == 0 ? device : nullptr;
  }
  // Closes and destroys the device behind the last handle.
  void closeLast() { lastHandle->ops->Close(lastHandle); }

  Handles handles;
  ReaderHandle* lastHandle = nullptr;
  int32_t lastOpen = -1;
};

}  // namespace ridgekit::testsupport
