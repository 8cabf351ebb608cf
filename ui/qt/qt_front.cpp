#include "ui/qt/qt_front.h"

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QLabel>
#include <QMetaObject>
#include <QVBoxLayout>
#include <QWidget>
#include <QtGlobal>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "ui/capture_dialog.h"
#include "ui/dialog_presenter.h"
#include "ui/qt/picture_widget.h"
#include "ui/qt/qt_capture_dialog.h"

// Under the leak checker: the font configuration caches that Qt's font stack keeps for
// the life of the process are not leaks of ours.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name the leak checker looks up.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace ridgekit::ui::qt {

std::string displayProblem() {
  if (QApplication::instance() != nullptr) return {};
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  if (!set("QT_QPA_PLATFORM") && !set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
    return "no display to show windows on (DISPLAY and WAYLAND_DISPLAY are unset; QT_QPA_PLATFORM=offscreen runs "
           "without one)";
  }
#endif
  return {};
}

namespace {

// What the toolkit says while it starts, held back: when it cannot start (a
// display that is named but cannot be reached) it reports with several lines
// and then aborts the process; held back, that becomes one line and exit 1.
struct HeldMessage {
  QtMsgType type;
  std::string category;
  QString text;
};
std::vector<HeldMessage>& heldMessages() {
  static std::vector<HeldMessage> held;
  return held;
}

void holdWhileStarting(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type != QtFatalMsg) {
    heldMessages().push_back({type, context.category != nullptr ? context.category : "", text});
    return;
  }
  // The first warning names the cause ("could not connect to display :1"); the fatal line is generic.
  QString cause = text.section(QLatin1Char('\n'), 0, 0);
  for (const HeldMessage& m : heldMessages()) {
    if (m.type != QtDebugMsg && m.type != QtInfoMsg) {
      cause = m.text.section(QLatin1Char('\n'), 0, 0);
      break;
    }
  }
  std::fprintf(stderr,
               "ridgekit: cannot show a window: %s (name a reachable display in DISPLAY or WAYLAND_DISPLAY, or set "
               "QT_QPA_PLATFORM=offscreen to run without one)\n",
               cause.toLocal8Bit().constData());
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace

void ensureApplication() {
  if (QApplication::instance() != nullptr) return;
  static int argc = 1;
  static char name[] = "ridgekit";
  static char* argv[] = {name, nullptr};
  const QtMessageHandler earlier = qInstallMessageHandler(holdWhileStarting);
  static QApplication* app = new QApplication(argc, argv);  // lives as long as the process
  (void)app;
  qInstallMessageHandler(earlier);
  // Started after all: what the toolkit said goes where it would have gone.
  for (const HeldMessage& m : heldMessages()) {
    const QMessageLogContext context(nullptr, 0, nullptr, m.category.empty() ? nullptr : m.category.c_str());
    qt_message_output(m.type, context, m.text);
  }
  heldMessages().clear();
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
