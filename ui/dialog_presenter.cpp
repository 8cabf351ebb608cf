#include "ui/dialog_presenter.h"

#include <mutex>
#include <utility>

namespace ridgekit::ui {

namespace {

std::mutex& presenterLock() {
  static std::mutex lock;
  return lock;
}

DialogPresenter& presenter() {
  static DialogPresenter p;
  return p;
}

}  // namespace

void setDialogPresenter(DialogPresenter p) {
  std::lock_guard<std::mutex> guard(presenterLock());
  presenter() = std::move(p);
}

bool hasDialogPresenter() {
  std::lock_guard<std::mutex> guard(presenterLock());
  return static_cast<bool>(presenter());
}

int32_t presentDialog(CaptureDialog& dialog, void* parentWindow) {
  DialogPresenter p;
  {
    std::lock_guard<std::mutex> guard(presenterLock());
    p = presenter();
  }
  // Called outside the lock: the dialog runs for as long as the user keeps it open.
  return p ? p(dialog, parentWindow) : -1;
}

}  // namespace ridgekit::ui
