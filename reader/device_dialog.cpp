// The device's show-dialog operation: the capture dialog, run modally by the
// presenter a toolkit front (or the host) registered, talking to this device
// through its public operations.
#include "reader/reader_device.h"
#include "ui/capture_dialog.h"
#include "ui/dialog_device.h"
#include "ui/dialog_presenter.h"

namespace ridgekit::reader {

namespace {

class DeviceOperations final : public ui::DialogDevice {
 public:
  explicit DeviceOperations(ReaderDevice& d) : d_(d) {}
  int32_t CaptureImage(uint8_t* buffer) override { return d_.CaptureImage(buffer); }
  int32_t GetProperties(ReaderProperties* out) override { return d_.GetProperties(out); }
  int32_t SetLevel(int32_t level) override { return d_.SetLevel(level); }
  int32_t SetValue16(int32_t value) override { return d_.SetValue16(value); }
  int32_t SetSensorActive(int32_t on) override { return d_.SetSensorActive(on); }
  int32_t SetGain(int32_t gain) override { return d_.SetGain(gain); }
  int32_t DeviceParameter(uint32_t id, void* value) override { return d_.DeviceParameter(id, value); }

 private:
  ReaderDevice& d_;
};

}  // namespace

// 0 once the dialog was shown and closed (with OK or Cancel); 2 when no dialog can be shown.
int32_t ReaderDevice::ShowCaptureDialog(void* parentWindow) {
  if (!ui::hasDialogPresenter()) return store(ReaderStatusFailed);
  captureDialog_ = std::make_shared<ui::CaptureDialog>();
  DeviceOperations operations(*this);
  captureDialog_->device = &operations;
  const int32_t result = ui::presentDialog(*captureDialog_, parentWindow);
  captureDialog_->device = nullptr;
  return store(result < 0 ? ReaderStatusFailed : ReaderStatusOk);
}

}  // namespace ridgekit::reader
