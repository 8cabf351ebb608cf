// The USB backend of builds without libusb: no readers on USB.
#include "platform/usb_backend.h"

namespace ridgekit::platform {

bool usbBackendAvailable() { return false; }
void ensureUsbReaders() {}
void stopUsbReaders() {}
std::vector<UsbReaderInfo> usbReaders() { return {}; }
std::string usbBackendProblem() { return "this build has no USB backend (built without libusb)"; }

}  // namespace ridgekit::platform
