/*
 * While `show` runs the dialog's own event loop, a 20 ms timer of this thread looks among the
 * top-level widgets for a visible QtCaptureDialog, stops at the first, presses Test capture if
 * asked, then saves a grab and presses Cancel if a screenshot file is named.
 */
#include "ui/qt/dialog_automation.h"

#include <QApplication>
#include <QPushButton>
#include <QString>
#include <QTimer>

#include "ui/capture_dialog.h"
#include "ui/qt/qt_capture_dialog.h"

namespace ridgekit::ui::qt {
namespace {

void click(QtCaptureDialog& dialog, int32_t control) {
  // Only a push button is clicked; any other widget, or none for the id, does nothing.
  if (auto* button = dynamic_cast<QPushButton*>(dialog.widgetOf(control))) button->click();
}

}  // namespace

bool runWithAutomation(const DialogAutomation& automation, const std::function<void()>& show) {
  bool saved = false;
  QTimer poll;
  // The dialog runs its own event loop; a timer of this thread finds it there once it is visible.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dialog = dynamic_cast<QtCaptureDialog*>(w);
      if (dialog == nullptr || !dialog->isVisible()) continue;
      poll.stop();
      if (automation.testCapture) {
        click(*dialog, control::kTestCapture);
        // Handles the click's pending events before the grab below is taken.
        QApplication::processEvents();
      }
      if (!automation.screenshot.empty()) {
        saved = dialog->grab().save(QString::fromStdString(automation.screenshot), "PNG");
        click(*dialog, control::kCancel);
      }
      return;
    }
  });
  if (automation.testCapture || !automation.screenshot.empty()) poll.start(20);
  show();
  return saved;
}

}  // namespace ridgekit::ui::qt
