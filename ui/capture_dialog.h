// CaptureDialog: the reader's settings dialog as a model a toolkit shows.
//
// The model holds the dialog's controls by identifier (kind, enable state,
// text, range, ticks, page, position, check state) and its handlers; a toolkit
// front (DialogHost) draws the controls, passes the user's moves and commands
// in, and is told when a control changes. The dialog reaches the reader only
// through the reader's public operations (DialogDevice). Questions and
// messages go through MessageBoxes, so a test can answer them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/drawing.h"
#include "ridgekit/reader.h"
#include "ui/dialog_device.h"

namespace ridgekit::ui {

class FramePreview;

// Control identifiers of the dialog.
namespace control {
inline constexpr int32_t kOk = 1;
inline constexpr int32_t kCancel = 2;
inline constexpr int32_t kTestCapture = 3;     // push button: test capture
inline constexpr int32_t kAutoBrightness = 4;  // push button: automatic brightness search
inline constexpr int32_t kProgress = 3000;
inline constexpr int32_t kLevelSlider = 3001;
inline constexpr int32_t kContrastSlider = 3002;
inline constexpr int32_t kGainSlider = 3003;
inline constexpr int32_t kLevelText = 3004;
inline constexpr int32_t kContrastText = 3005;
inline constexpr int32_t kGainText = 3006;
inline constexpr int32_t kLevelLabel = 3007;
inline constexpr int32_t kContrastLabel = 3008;
inline constexpr int32_t kGainLabel = 3009;
inline constexpr int32_t kSensitivityLabel = 3010;
inline constexpr int32_t kSensitivitySlider = 3011;
inline constexpr int32_t kSensitivityText = 3012;
inline constexpr int32_t kPicture = 7000;
inline constexpr int32_t kPictureFrame = 7001;
inline constexpr int32_t kStatus = 7002;
inline constexpr int32_t kOption = 7004;
inline constexpr int32_t kSensitivityLow = 9000;   // label at the low end of the fourth slider
inline constexpr int32_t kSensitivityHigh = 9001;  // label at the high end of the fourth slider
}  // namespace control

inline constexpr int32_t kDialogTemplateId = 3001;
inline constexpr int32_t kDialogOk = 1;
inline constexpr int32_t kDialogCancel = 2;

enum class ControlKind { Slider, Text, Label, ProgressBar, Picture, Frame, CheckBox, Button };

struct Control {
  int32_t id = 0;
  ControlKind kind = ControlKind::Text;
  std::string caption;  // what the template shows (labels, buttons, check box)
  bool enabled = true;
  std::string text;  // texts and the status line
  int32_t minimum = 0;
  int32_t maximum = 100;
  int32_t position = 0;
  std::vector<int32_t> ticks;
  int32_t tickFrequency = 0;
  int32_t page = 0;
  int32_t step = 10;
  bool checked = false;
};

// The toolkit's side of the dialog.
class DialogHost {
 public:
  virtual ~DialogHost() = default;
  // The control's state in the model changed: show it.
  virtual void controlChanged(int32_t id) = 0;
  // The window of the picture area (control 7000), which frames are drawn into.
  virtual platform::WindowHandle pictureWindow() = 0;
  // Handles the window messages waiting (repaints, input) and returns.
  virtual void processPendingMessages() = 0;
  // Closes the dialog with the result (kDialogOk or kDialogCancel).
  virtual void endDialog(int32_t result) = 0;
};

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // A question with Yes and No and a stop icon; true for Yes.
  virtual bool askYesNo(const std::string& text, const std::string& caption) = 0;
  virtual void showMessage(const std::string& text, const std::string& caption) = 0;
};

class CaptureDialog {
 public:
  CaptureDialog();

  // The reader; set before the dialog is shown (nullptr: no reader).
  DialogDevice* device = nullptr;
  void setHost(DialogHost* host) { host_ = host; }
  void setMessageBoxes(MessageBoxes* boxes) { boxes_ = boxes; }

  // --- Handlers -------------------------------------------------------------------------------
  // Sets up the controls and, with a reader, reads its settings (initialisation, then refresh).
  void OnInitDialog();
  void Refresh();
  // A slider moved: its number into its text.
  void OnHScroll(int32_t sliderId);
  // Applies the controls to the reader; 0 or the reader status. Flag 0 also makes
  // the applied level the saved one.
  int32_t Apply(int32_t flag);
  void OnOK();
  void OnCancel();
  void OnTestCapture();
  void OnAutoBrightness();
  // A push button was pressed.
  void OnCommand(int32_t id);

  // --- The user's input, as a toolkit passes it on ----------------------------------------------
  // Moves a slider (kept inside its range); the toolkit then calls OnHScroll.
  void setSliderPosition(int32_t id, int32_t position);
  void setChecked(int32_t id, bool checked);

  // --- State ----------------------------------------------------------------------------------
  const Control& control(int32_t id) const;
  const std::map<int32_t, Control>& controls() const { return controls_; }
  // -1 while open, else kDialogOk or kDialogCancel.
  int32_t result() const { return result_; }
  // A long handler (the automatic search) is running.
  bool busy() const { return busy_; }
  const ReaderProperties* savedProperties() const { return savedProperties_.get(); }
  int32_t levelValue() const { return levelValue_; }
  int32_t valueB() const { return valueB_; }
  int32_t valueC() const { return valueC_; }
  int32_t valueD() const { return valueD_; }
  int32_t savedLevel() const { return savedLevel_; }
  int32_t savedValueB() const { return savedValueB_; }
  int32_t savedValueD() const { return savedValueD_; }
  int32_t optionValue() const { return optionValue_; }
  int32_t savedOption() const { return savedOption_; }

  // Dark measure of a frame: the share of pixels at grey level 0..4, scaled to 0..900.
  static int32_t DarkMeasure(const uint8_t* frame, int32_t width, int32_t height);

 private:
  Control& at(int32_t id);
  void add(Control c);
  void changed(int32_t id);
  void setEnabled(int32_t id, bool enabled);
  void setText(int32_t id, const std::string& text);
  void setPosition(int32_t id, int32_t position);
  void setStatus(const std::string& text) { setText(control::kStatus, text); }
  // Exchanges the members bound to controls (the check box): true = controls to members.
  void UpdateData(bool save);
  void EnableControls(int32_t flag);
  void ShowError(int32_t status);
  void EndDialog(int32_t result);
  // The picture area's client rectangle less `margin` pixels at the right and bottom.
  platform::DrawRect PictureRect(int32_t margin);
  int32_t ReadProperties(ReaderProperties* out);
  // One step of the automatic search: level b, capture, draw; the dark measure or -1 on error.
  int32_t SearchStep(int32_t level, FramePreview& preview, std::vector<uint8_t>& frame, const ReaderProperties& props,
                     int32_t margin, int32_t* status);

  std::map<int32_t, Control> controls_;
  DialogHost* host_ = nullptr;
  MessageBoxes* boxes_ = nullptr;
  // savedProperties: the reader's properties at the first refresh, which Cancel restores.
  std::unique_ptr<ReaderProperties> savedProperties_;
  int32_t levelValue_ = 0;  // levelValue: the brightness level slider
  int32_t valueB_ = 0;      // valueB: the contrast slider (the properties' value16), shown only
  int32_t valueC_ = 0;      // valueC: the gain slider (the properties' gain), shown only
  int32_t valueD_ = 0;      // valueD: the sensitivity slider (ReaderParamGetSensitivity)
  int32_t savedLevel_ = 0;
  int32_t savedValueB_ = 0;
  int32_t savedValueD_ = 0;
  int32_t optionValue_ = 1;  // optionValue: the check box, which sets option5
  int32_t savedOption_ = 0;  // savedOption: option5 as the dialog found it
  int32_t result_ = -1;
  bool busy_ = false;
};

}  // namespace ridgekit::ui
