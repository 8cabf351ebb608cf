// ridgekit.dll shows the capture dialog with the system's own dialog, as hosts
// expect of the library; a host or front may still install another presenter.
// Linked into the DLL only: programs and tests that link the library statically
// choose their presenter themselves.
#include "ui/native_capture_dialog.h"

namespace {

const bool gNativeDialogInstalled = [] {
  ridgekit::ui::setDialogPresenter(ridgekit::ui::nativeDialogPresenter());
  return true;
}();

}  // namespace
