// The hook through which a reader shows its capture dialog: a toolkit front (or
// a host) registers a presenter that runs the dialog modally. Without one the
// library has no way to show a dialog.
#pragma once

#include <cstdint>
#include <functional>

namespace ridgekit::ui {

class CaptureDialog;

// Runs the dialog modally over the parent window (may be null) and returns the
// dialog's result (kDialogOk or kDialogCancel), or -1 when it could not be shown.
using DialogPresenter = std::function<int32_t(CaptureDialog& dialog, void* parentWindow)>;

// Installs the presenter (an empty function removes it).
void setDialogPresenter(DialogPresenter presenter);
bool hasDialogPresenter();
// The presenter's result; -1 without a presenter.
int32_t presentDialog(CaptureDialog& dialog, void* parentWindow);

}  // namespace ridgekit::ui
