// Modal dialogs of the operating system's own, made from a dialog template in
// the program's resources and driven through control identifiers. Where the
// system has none (Linux), nativeDialogsAvailable() is false and runs fail.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/drawing.h"

namespace ridgekit::platform {

struct SliderState {
  int32_t minimum = 0;
  int32_t maximum = 100;
  int32_t position = 0;
  int32_t page = 0;
  int32_t tickFrequency = 0;   // 0: none
  std::vector<int32_t> ticks;  // ticks of their own, beside the frequency's
};

// The open dialog; valid inside the event calls. Identifiers the template lacks are ignored.
class NativeDialog {
 public:
  virtual ~NativeDialog() = default;
  virtual WindowHandle window() = 0;
  // The control's window, nullptr when the template has no such control.
  virtual WindowHandle control(int32_t id) = 0;
  virtual void setTitle(const std::string& title) = 0;
  virtual void setText(int32_t id, const std::string& text) = 0;
  virtual std::string text(int32_t id) = 0;
  virtual void setEnabled(int32_t id, bool enabled) = 0;
  virtual bool enabled(int32_t id) = 0;
  virtual void setSlider(int32_t id, const SliderState& state) = 0;
  virtual int32_t sliderPosition(int32_t id) = 0;
  virtual void setProgress(int32_t id, int32_t minimum, int32_t maximum, int32_t position) = 0;
  virtual void setChecked(int32_t id, bool checked) = 0;
  virtual bool checked(int32_t id) = 0;
  // Handles the messages waiting (repaints, input) and returns.
  virtual void processPendingMessages() = 0;
  // Closes the dialog; runNativeDialog returns result.
  virtual void end(int32_t result) = 0;
};

class NativeDialogEvents {
 public:
  virtual ~NativeDialogEvents() = default;
  virtual void initialised(NativeDialog& dialog) = 0;
  // A push button or check box was clicked (closing the window counts as control 2).
  virtual void command(NativeDialog& dialog, int32_t id) = 0;
  // A slider was moved by the user.
  virtual void scrolled(NativeDialog& dialog, int32_t id) = 0;
};

bool nativeDialogsAvailable();
// Runs the dialog of the template modally over parent (may be null); the result
// given to end(), or -1 when it could not be shown.
int32_t runNativeDialog(int32_t templateId, WindowHandle parent, NativeDialogEvents& events);
// A question with Yes and No and a stop icon (true for Yes), and a message; without
// native dialogs the answer is No and the message is not shown.
bool nativeAskYesNo(WindowHandle parent, const std::string& text, const std::string& caption);
void nativeShowMessage(WindowHandle parent, const std::string& text, const std::string& caption);

}  // namespace ridgekit::platform
