/*
 * Runs the CaptureDialog model in a native system dialog. NativeCaptureDialog is the model's
 * DialogHost and its MessageBoxes, and it also receives the native dialog's events. When the
 * dialog is initialised, it attaches itself to the model, calls OnInitDialog and puts every
 * control's state on screen. After that, model changes are shown one control at a time, while
 * commands, check box clicks and slider moves go back to the model. The object lives on
 * presentNativeDialog's stack for the whole modal run and detaches from the model when it is
 * destroyed.
 */
#include "ui/native_capture_dialog.h"

#include "ui/capture_dialog.h"
#include "ui/dialog_texts.h"

namespace ridgekit::ui {
namespace {

// The model's host on a native dialog: the model's changes go to the controls,
// the user's clicks and slider moves to the model.
class NativeCaptureDialog final : public DialogHost, public MessageBoxes, public platform::NativeDialogEvents {
 public:
  NativeCaptureDialog(CaptureDialog& model, std::function<void(platform::NativeDialog&)> afterInit)
      : model_(model), afterInit_(std::move(afterInit)) {}
  ~NativeCaptureDialog() override {
    // Detaching here stops the model from calling a host that no longer exists once the modal run
    // has returned.
    model_.setHost(nullptr);
    model_.setMessageBoxes(nullptr);
  }
  NativeCaptureDialog(const NativeCaptureDialog&) = delete;
  NativeCaptureDialog& operator=(const NativeCaptureDialog&) = delete;

  // --- The dialog's events ---
  void initialised(platform::NativeDialog& dialog) override {
    dialog_ = &dialog;
    dialog.setTitle(kDialogCaption);
    model_.setHost(this);
    model_.setMessageBoxes(this);
    model_.OnInitDialog();
    // This full pass shows every control once, including those whose state the model set without
    // reporting a change.
    for (const auto& entry : model_.controls()) show(entry.first);
    // afterInit runs last, when the controls already show the model's state.
    if (afterInit_) afterInit_(dialog);
  }
  void command(platform::NativeDialog& dialog, int32_t id) override {
    // The check box arrives as a command, but its new state is read from the native control and
    // stored in the model instead of being passed to OnCommand.
    if (id == control::kOption) {
      model_.setChecked(id, dialog.checked(id));
      return;
    }
    model_.OnCommand(id);
  }
  void scrolled(platform::NativeDialog& dialog, int32_t id) override {
    const int32_t position = dialog.sliderPosition(id);
    if (model_.control(id).position == position) return;  // the model's own move
    // setSliderPosition keeps the position inside the slider's range before OnHScroll writes the
    // number into the slider's text.
    model_.setSliderPosition(id, position);
    model_.OnHScroll(id);
  }

  // --- DialogHost ---
  void controlChanged(int32_t id) override { show(id); }
  platform::WindowHandle pictureWindow() override {
    // This is null before initialisation, so the model has no picture window to draw into until
    // then.
    return dialog_ != nullptr ? dialog_->control(control::kPicture) : nullptr;
  }
  void processPendingMessages() override {
    if (dialog_ != nullptr) dialog_->processPendingMessages();
  }
  void endDialog(int32_t result) override {
    if (dialog_ != nullptr) dialog_->end(result);
  }

  // --- MessageBoxes ---
  bool askYesNo(const std::string& text, const std::string& caption) override {
    return platform::nativeAskYesNo(window(), text, caption);
  }
  void showMessage(const std::string& text, const std::string& caption) override {
    platform::nativeShowMessage(window(), text, caption);
  }

 private:
  platform::WindowHandle window() { return dialog_ != nullptr ? dialog_->window() : nullptr; }

  void show(int32_t id) {
    if (dialog_ == nullptr) return;
    const Control& c = model_.control(id);
    dialog_->setEnabled(id, c.enabled);
    // Each kind shows a different field: sliders their range, position, page and ticks, texts
    // their text, and labels, frames, buttons and the check box their caption. The picture shows
    // nothing here, because frames are drawn into it through pictureWindow.
    switch (c.kind) {
      case ControlKind::Slider:
        dialog_->setSlider(id,
                           platform::SliderState{c.minimum, c.maximum, c.position, c.page, c.tickFrequency, c.ticks});
        break;
      case ControlKind::Text:
        dialog_->setText(id, c.text);
        break;
      case ControlKind::ProgressBar:
        dialog_->setProgress(id, c.minimum, c.maximum, c.position);
        break;
      case ControlKind::CheckBox:
        dialog_->setText(id, c.caption);
        dialog_->setChecked(id, c.checked);
        break;
      case ControlKind::Label:
      case ControlKind::Frame:
      case ControlKind::Button:
        dialog_->setText(id, c.caption);
        break;
      case ControlKind::Picture:
        break;
    }
  }

  CaptureDialog& model_;
  std::function<void(platform::NativeDialog&)> afterInit_;
  platform::NativeDialog* dialog_ = nullptr;
};

}  // namespace

int32_t presentNativeDialog(CaptureDialog& dialog, void* parentWindow,
                            const std::function<void(platform::NativeDialog&)>& afterInit) {
  // Without native dialog support the result is -1, the same value presentDialog returns when no
  // presenter is installed.
  if (!platform::nativeDialogsAvailable()) return -1;
  NativeCaptureDialog host(dialog, afterInit);
  // host stays alive until runNativeDialog returns, which happens when the modal run ends.
  return platform::runNativeDialog(kDialogTemplateId, parentWindow, host);
}

DialogPresenter nativeDialogPresenter() {
  // Returns an empty function when native dialogs are not available, so installing it removes any
  // presenter and hasDialogPresenter stays false.
  if (!platform::nativeDialogsAvailable()) return {};
  return [](CaptureDialog& dialog, void* parentWindow) { return presentNativeDialog(dialog, parentWindow); };
}

}  // namespace ridgekit::ui
