/*
 * Builds a Qt Widgets dialog over the capture dialog model, one widget per control registered
 * under its id, and serves as the model's host and message boxes. Slider moves go to the model
 * through setSliderPosition then OnHScroll, buttons to OnCommand, and the check box to setChecked.
 * The model reports back through controlChanged, which copies a control's state into its widget
 * with signals blocked, and it ends the dialog through endDialog.
 */
#include "ui/qt/qt_capture_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "ui/dialog_texts.h"

namespace ridgekit::ui::qt {

namespace {

QString text(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// Order matters: the widgets exist before the model gets this host, so controlChanged calls made
// during OnInitDialog find them, and showAll then copies every control's state, including controls
// the model never reported.
QtCaptureDialog::QtCaptureDialog(CaptureDialog& model, QWidget* parent, MessageBoxes* boxes)
    : QDialog(parent), model_(model), boxes_(boxes) {
  setWindowTitle(text(kDialogCaption));
  setModal(true);
  build();
  model_.setHost(this);
  model_.setMessageBoxes(this);
  model_.OnInitDialog();
  showAll();
}

// Detaches from the model, which outlives this dialog, so the model no longer calls into a
// destroyed host.
QtCaptureDialog::~QtCaptureDialog() {
  model_.setHost(nullptr);
  model_.setMessageBoxes(nullptr);
}

void QtCaptureDialog::build() {
  using namespace control;
  // Registers a widget under its control id and names it, e.g. id 12 becomes "control12"; widgetOf
  // and controlChanged know only the widgets named here.
  const auto name = [this](int32_t id, QWidget* w) {
    w->setObjectName(QStringLiteral("control%1").arg(id));
    widgets_[id] = w;
  };

  // Left: the picture in its frame.
  auto* frame = new QGroupBox(text(model_.control(kPictureFrame).caption), this);
  name(kPictureFrame, frame);
  picture_ = new PictureWidget(frame);
  picture_->setPictureSize(kPictureWidth, kPictureHeight);
  name(kPicture, picture_);
  auto* frameLayout = new QVBoxLayout(frame);
  frameLayout->addWidget(picture_);

  // Right: the four sliders with their labels and numbers.
  auto* grid = new QGridLayout;
  // Each row of the grid: a caption label, a slider and the label that shows its number, all given
  // as control ids.
  const struct {
    int32_t label, slider, number;
  } rows[] = {{kLevelLabel, kLevelSlider, kLevelText},
              {kContrastLabel, kContrastSlider, kContrastText},
              {kGainLabel, kGainSlider, kGainText},
              {kSensitivityLabel, kSensitivitySlider, kSensitivityText}};
  int row = 0;
  for (const auto& r : rows) {
    auto* label = new QLabel(text(model_.control(r.label).caption), this);
    name(r.label, label);
    auto* slider = new QSlider(Qt::Horizontal, this);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setMinimumWidth(220);
    name(r.slider, slider);
    auto* number = new QLabel(this);
    number->setMinimumWidth(32);
    number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    name(r.number, number);
    grid->addWidget(label, row, 0);
    grid->addWidget(slider, row, 1);
    grid->addWidget(number, row, 2);
    const int32_t id = r.slider;
    // A move stores the new position in the model before OnHScroll runs, so the handler reads the
    // new value from the model.
    connect(slider, &QSlider::valueChanged, this, [this, id](int value) {
      if (model_.control(id).position == value) return;  // the model's own move
      model_.setSliderPosition(id, value);
      model_.OnHScroll(id);
    });
    ++row;
    // The sensitivity slider gets one more grid row below it, with the low and high captions at
    // its two ends; the row++ keeps the next slider below that row.
    if (r.slider == kSensitivitySlider) {
      auto* ends = new QHBoxLayout;
      auto* low = new QLabel(text(model_.control(kSensitivityLow).caption), this);
      auto* high = new QLabel(text(model_.control(kSensitivityHigh).caption), this);
      name(kSensitivityLow, low);
      name(kSensitivityHigh, high);
      ends->addWidget(low);
      ends->addStretch();
      ends->addWidget(high);
      grid->addLayout(ends, row++, 1);
    }
  }

  auto* option = new QCheckBox(text(model_.control(kOption).caption), this);
  name(kOption, option);
  // Toggling only records the state in the model; no model handler is called for it.
  connect(option, &QCheckBox::toggled, this, [this](bool on) { model_.setChecked(kOption, on); });

  auto* progress = new QProgressBar(this);
  progress->setTextVisible(false);
  name(kProgress, progress);
  auto* status = new QLabel(this);
  status->setWordWrap(true);
  status->setMinimumHeight(40);
  status->setFrameShape(QFrame::StyledPanel);
  name(kStatus, status);

  auto* buttons = new QHBoxLayout;
  for (int32_t id : {kTestCapture, kAutoBrightness}) {
    auto* b = new QPushButton(text(model_.control(id).caption), this);
    // Not auto-default, so Enter keeps going to OK, the dialog's default button, even while one of
    // these buttons has focus.
    b->setAutoDefault(false);
    name(id, b);
    buttons->addWidget(b);
    connect(b, &QPushButton::clicked, this, [this, id] { model_.OnCommand(id); });
  }
  buttons->addStretch();
  for (int32_t id : {kOk, kCancel}) {
    auto* b = new QPushButton(text(model_.control(id).caption), this);
    b->setAutoDefault(id == kOk);
    b->setDefault(id == kOk);
    name(id, b);
    buttons->addWidget(b);
    connect(b, &QPushButton::clicked, this, [this, id] { model_.OnCommand(id); });
  }

  auto* right = new QVBoxLayout;
  right->addLayout(grid);
  right->addWidget(option);
  right->addStretch();
  right->addWidget(progress);
  right->addWidget(status);

  auto* top = new QHBoxLayout;
  top->addWidget(frame);
  top->addLayout(right, 1);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(top);
  outer->addLayout(buttons);
}

void QtCaptureDialog::showAll() {
  for (const auto& [id, w] : widgets_) controlChanged(id);
}

QWidget* QtCaptureDialog::widgetOf(int32_t id) const {
  const auto it = widgets_.find(id);
  return it != widgets_.end() ? it->second : nullptr;
}

void QtCaptureDialog::controlChanged(int32_t id) {
  QWidget* w = widgetOf(id);
  // An id with no registered widget is ignored.
  if (w == nullptr) return;
  const Control& c = model_.control(id);
  w->setEnabled(c.enabled);
  switch (c.kind) {
    case ControlKind::Slider: {
      auto* s = static_cast<QSlider*>(w);
      // Blocked so that showing the model's values does not come back as a user move to OnHScroll.
      const QSignalBlocker quiet(s);
      s->setRange(c.minimum, c.maximum);
      s->setPageStep(c.page);
      s->setTickInterval(c.tickFrequency);
      s->setValue(c.position);
      break;
    }
    case ControlKind::Text:
      static_cast<QLabel*>(w)->setText(text(c.text));
      break;
    case ControlKind::ProgressBar: {
      auto* p = static_cast<QProgressBar*>(w);
      p->setRange(c.minimum, c.maximum);
      p->setValue(c.position);
      break;
    }
    case ControlKind::CheckBox: {
      auto* b = static_cast<QCheckBox*>(w);
      const QSignalBlocker quiet(b);
      b->setChecked(c.checked);
      break;
    }
    // Other kinds take only the enabled state; their captions were set when they were built.
    default:
      break;
  }
}

platform::WindowHandle QtCaptureDialog::pictureWindow() { return picture_->handle(); }

void QtCaptureDialog::processPendingMessages() { QApplication::processEvents(); }

void QtCaptureDialog::endDialog(int32_t result) {
  // Set first so that reject and accept, reached by Escape or the close button as the dialog
  // closes, do not call the model again; any result other than kDialogOk closes as Rejected.
  closing_ = true;
  QDialog::done(result == kDialogOk ? QDialog::Accepted : QDialog::Rejected);
}

bool QtCaptureDialog::askYesNo(const std::string& question, const std::string& caption) {
  if (boxes_ != nullptr) return boxes_->askYesNo(question, caption);
  // Without boxes_, a modal Qt box with Yes and No; any other way of closing it counts as No.
  QMessageBox box(QMessageBox::Critical, text(caption), text(question), QMessageBox::Yes | QMessageBox::No, this);
  return box.exec() == QMessageBox::Yes;
}

void QtCaptureDialog::showMessage(const std::string& message, const std::string& caption) {
  if (boxes_ != nullptr) {
    boxes_->showMessage(message, caption);
    return;
  }
  QMessageBox box(QMessageBox::Warning, text(caption), text(message), QMessageBox::Ok, this);
  box.exec();
}

void QtCaptureDialog::reject() {
  // Ignored while the model is busy; otherwise the model's Cancel handler decides, and the dialog
  // closes only through endDialog.
  if (closing_ || model_.busy()) return;
  model_.OnCommand(control::kCancel);
}

void QtCaptureDialog::accept() {
  if (closing_ || model_.busy()) return;
  // The same guard as reject, for the OK handler.
  model_.OnCommand(control::kOk);
}

}  // namespace ridgekit::ui::qt
