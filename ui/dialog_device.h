// The reader operations the capture dialog uses, by the positions of the
// reader's public operation table. The dialog reaches a reader only through
// these, so a device, a host's handle or a test double can stand behind it.
#pragma once

#include <cstdint>

#include "ridgekit/reader.h"

namespace ridgekit::ui {

class DialogDevice {
 public:
  virtual ~DialogDevice() = default;
  virtual int32_t CaptureImage(uint8_t* buffer) = 0;              // 2
  virtual int32_t GetProperties(ReaderProperties* out) = 0;       // 4
  virtual int32_t SetLevel(int32_t level) = 0;                    // 8
  virtual int32_t SetValue16(int32_t value) = 0;                  // 9
  virtual int32_t SetSensorActive(int32_t on) = 0;                // 11
  virtual int32_t SetGain(int32_t gain) = 0;                      // 13
  virtual int32_t DeviceParameter(uint32_t id, void* value) = 0;  // 36
};

// The operations through a handle's operation table (the handle is not owned).
class HandleDialogDevice final : public DialogDevice {
 public:
  explicit HandleDialogDevice(ReaderHandle* handle) : h_(handle) {}
  int32_t CaptureImage(uint8_t* buffer) override { return h_->ops->CaptureImage(h_, buffer); }
  int32_t GetProperties(ReaderProperties* out) override { return h_->ops->GetProperties(h_, out); }
  int32_t SetLevel(int32_t level) override { return h_->ops->SetLevel(h_, level); }
  int32_t SetValue16(int32_t value) override { return h_->ops->SetValue16(h_, value); }
  int32_t SetSensorActive(int32_t on) override { return h_->ops->SetSensorActive(h_, on); }
  int32_t SetGain(int32_t gain) override { return h_->ops->SetGain(h_, gain); }
  int32_t DeviceParameter(uint32_t id, void* value) override { return h_->ops->DeviceParameter(h_, id, value); }

 private:
  ReaderHandle* h_;
};

}  // namespace ridgekit::ui
