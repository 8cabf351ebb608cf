// The capture dialog shown with the operating system's own dialog (a template in
// the library's resources), driven by the toolkit-neutral model: the model's
// controls map one to one onto the template's controls of the same identifiers.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/native_dialog.h"
#include "ui/dialog_presenter.h"

namespace ridgekit::ui {

// Runs the dialog modally; kDialogOk or kDialogCancel, or -1 when the system has
// no dialogs of its own or the dialog could not be shown. afterInit (tests) is
// called once the dialog is up and the model initialised.
int32_t presentNativeDialog(CaptureDialog& dialog, void* parentWindow,
                            const std::function<void(platform::NativeDialog&)>& afterInit = {});

// A presenter for setDialogPresenter; empty where the system has no dialogs of its own.
DialogPresenter nativeDialogPresenter();

}  // namespace ridgekit::ui
