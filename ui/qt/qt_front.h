// The Qt front of the library's user interface: the presenter that shows the
// capture dialog, and a live preview window for a capture loop.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Declared only, so the command's files that call these functions need no Qt header.
class QImage;

namespace ridgekit::ui::qt {

// Why no window can be shown here, or "" when one can: without a platform
// chosen by QT_QPA_PLATFORM, a Unix desktop needs DISPLAY or WAYLAND_DISPLAY,
// and the toolkit aborts the process when it finds none. Asked before
// ensureApplication so that a command can fail with one line instead.
std::string displayProblem();

// Makes sure a QApplication exists (one is made, once, when the host has none).
// When the toolkit cannot start (a display that is named but cannot be
// reached), the process ends with one line on stderr and exit status 1, where
// the toolkit itself would abort it.
void ensureApplication();

// Registers the presenter through which a reader's show-dialog operation opens the
// Qt dialog (modal, over the parent when it is a QWidget of this application).
void installDialogPresenter();
void removeDialogPresenter();

// Shows a window titled `title` with a picture area of width x height and runs
// `capture(window)` on a worker thread meanwhile; `window` is the picture area's
// window handle for the drawing services (pass it to a capture loop). The window
// closes when the capture returns; its result is returned. The last picture is
// put into `lastPicture` when that is not null.
int32_t runWithPreviewWindow(const std::string& title, int width, int height,
                             const std::function<int32_t(void* window)>& capture, QImage* lastPicture = nullptr);

}  // namespace ridgekit::ui::qt
