#include "ui/qt/qt_front.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QMetaObject>
#include <QVBoxLayout>
#include <QWidget>
#include <atomic>
#include <thread>

#include "ui/capture_dialog.h"
#include "ui/dialog_presenter.h"
#include "ui/qt/picture_widget.h"
#include "ui/qt/qt_capture_dialog.h"

// Under the leak checker: the font configuration caches that Qt's font stack keeps for
// the life of the process are not leaks of ours.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name the leak checker looks up.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace ridgekit::ui::qt {

void ensureApplication() {
  if (QApplication::instance() != nullptr) return;
  static int argc = 1;
  static char name[] = "ridgekit";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);  // lives as long as the process
  (void)app;
}

namespace {

// The parent a host named, when it is one of this application's widgets: any other
// value (a foreign window handle, a stale pointer) gives a dialog without parent.
QWidget* knownWidget(void* parent) {
  if (parent == nullptr) return nullptr;
  for (QWidget* w : QApplication::allWidgets()) {
    if (static_cast<void*>(w) == parent) return w;
  }
  return nullptr;
}

}  // namespace

void installDialogPresenter() {
  setDialogPresenter([](CaptureDialog& model, void* parent) -> int32_t {
    ensureApplication();
    QtCaptureDialog dialog(model, knownWidget(parent));
    dialog.exec();
    return model.result() < 0 ? kDialogCancel : model.result();
  });
}

void removeDialogPresenter() { setDialogPresenter({}); }

int32_t runWithPreviewWindow(const std::string& title, int width, int height,
                             const std::function<int32_t(void* window)>& capture, QImage* lastPicture) {
  ensureApplication();
  QWidget window;
  window.setWindowTitle(QString::fromStdString(title));
  auto* layout = new QVBoxLayout(&window);
  auto* picture = new PictureWidget(&window);
  picture->setPictureSize(width, height);
  layout->addWidget(picture);
  window.show();

  QEventLoop loop;
  std::atomic<int32_t> result{0};
  void* handle = picture->handle();
  std::thread worker([&] {
    result = capture(handle);
    QMetaObject::invokeMethod(
        &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
  QApplication::processEvents();  // the last repaint
  if (lastPicture != nullptr) *lastPicture = picture->picture();
  return result;
}

}  // namespace ridgekit::ui::qt
