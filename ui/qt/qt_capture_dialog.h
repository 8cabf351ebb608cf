// The capture dialog as a Qt Widgets dialog: one widget per control of the
// model, the user's moves and commands passed to the model's handlers, and
// the model's changes shown. Modal through exec().
#pragma once

#include <QDialog>
#include <map>

#include "ui/capture_dialog.h"
#include "ui/qt/picture_widget.h"

namespace ridgekit::ui::qt {

class QtCaptureDialog final : public QDialog, public DialogHost, public MessageBoxes {
 public:
  // The model must outlive the dialog. Questions and messages go to `boxes`, or to
  // Qt message boxes when it is null.
  explicit QtCaptureDialog(CaptureDialog& model, QWidget* parent = nullptr, MessageBoxes* boxes = nullptr);
  ~QtCaptureDialog() override;
  QtCaptureDialog(const QtCaptureDialog&) = delete;
  QtCaptureDialog& operator=(const QtCaptureDialog&) = delete;

  // The widget of a control (nullptr for an unknown id); named "control<id>".
  QWidget* widgetOf(int32_t id) const;
  PictureWidget* pictureArea() const { return picture_; }

  // DialogHost
  void controlChanged(int32_t id) override;
  platform::WindowHandle pictureWindow() override;
  void processPendingMessages() override;
  void endDialog(int32_t result) override;
  // MessageBoxes
  bool askYesNo(const std::string& text, const std::string& caption) override;
  void showMessage(const std::string& text, const std::string& caption) override;

 protected:
  // Escape and the window's close button: the Cancel handler (not while a search runs).
  void reject() override;
  void accept() override;

 private:
  void build();
  void showAll();

  CaptureDialog& model_;
  MessageBoxes* boxes_;
  std::map<int32_t, QWidget*> widgets_;
  PictureWidget* picture_ = nullptr;
  bool closing_ = false;
};

// Size of the picture area: a 300 x 400 frame at three quarters, plus the 2-pixel margin.
inline constexpr int kPictureWidth = 227;
inline constexpr int kPictureHeight = 302;

}  // namespace ridgekit::ui::qt
