#include "platform/native_dialog.h"

namespace ridgekit::platform {

// No dialogs of the system's own here: a toolkit front shows the dialog models.
bool nativeDialogsAvailable() { return false; }
int32_t runNativeDialog(int32_t, WindowHandle, NativeDialogEvents&) { return -1; }
bool nativeAskYesNo(WindowHandle, const std::string&, const std::string&) { return false; }
void nativeShowMessage(WindowHandle, const std::string&, const std::string&) {}

}  // namespace ridgekit::platform
