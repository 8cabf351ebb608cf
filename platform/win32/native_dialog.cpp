/*
 * Runs modal dialogs from resource templates and routes their events to a NativeDialogEvents
 * object. runNativeDialog builds a Dialog on its stack and passes its address to the system, which
 * hands it back in WM_INITDIALOG. The procedure stores that address in the window's user data, so
 * later messages find it there and forward button clicks, trackbar scrolls and close requests.
 * Dialog gives handlers access to the window's controls by id. The dialog lasts until a handler
 * calls end or an exception escapes.
 */
#include "platform/native_dialog.h"

#include "platform/win32/windows_api.h"
// After the main Windows header, which they need.
#include <commctrl.h>

namespace ridgekit::platform {
namespace {

// The module whose resources hold the templates: the one this code is linked into
// (ridgekit.dll, or a program that links the library statically).
HINSTANCE ownModule() {
  HMODULE module = nullptr;
  ::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&ownModule), &module);
  return module;
}

class Dialog final : public NativeDialog {
 public:
  explicit Dialog(NativeDialogEvents& events) : events_(events) {}
  NativeDialogEvents& events() { return events_; }
  void attach(HWND window) { window_ = window; }

  WindowHandle window() override { return window_; }
  WindowHandle control(int32_t id) override { return ::GetDlgItem(window_, id); }
  void setTitle(const std::string& title) override { ::SetWindowTextA(window_, title.c_str()); }
  void setText(int32_t id, const std::string& text) override { ::SetDlgItemTextA(window_, id, text.c_str()); }
  std::string text(int32_t id) override {
    HWND c = item(id);
    if (c == nullptr) return "";
    // One extra character leaves room for the terminator; the string is then cut to the count
    // actually copied.
    std::string s(static_cast<std::size_t>(::GetWindowTextLengthA(c)) + 1, '\0');
    s.resize(static_cast<std::size_t>(::GetWindowTextA(c, s.data(), static_cast<int>(s.size()))));
    return s;
  }
  void setEnabled(int32_t id, bool enabled) override {
    if (HWND c = item(id)) ::EnableWindow(c, enabled ? TRUE : FALSE);
  }
  bool enabled(int32_t id) override {
    HWND c = item(id);
    return c != nullptr && ::IsWindowEnabled(c) != FALSE;
  }
  // Range, page and ticks are set without redrawing; only the final position call repaints.
  void setSlider(int32_t id, const SliderState& s) override {
    HWND c = item(id);
    if (c == nullptr) return;
    ::SendMessageA(c, TBM_SETRANGEMIN, FALSE, s.minimum);
    ::SendMessageA(c, TBM_SETRANGEMAX, FALSE, s.maximum);
    ::SendMessageA(c, TBM_SETPAGESIZE, 0, s.page);
    ::SendMessageA(c, TBM_CLEARTICS, FALSE, 0);
    if (s.tickFrequency > 0) ::SendMessageA(c, TBM_SETTICFREQ, static_cast<WPARAM>(s.tickFrequency), 0);
    for (int32_t tick : s.ticks) ::SendMessageA(c, TBM_SETTIC, 0, tick);
    ::SendMessageA(c, TBM_SETPOS, TRUE, s.position);
  }
  int32_t sliderPosition(int32_t id) override {
    HWND c = item(id);
    return c != nullptr ? static_cast<int32_t>(::SendMessageA(c, TBM_GETPOS, 0, 0)) : 0;
  }
  void setProgress(int32_t id, int32_t minimum, int32_t maximum, int32_t position) override {
    HWND c = item(id);
    if (c == nullptr) return;
    ::SendMessageA(c, PBM_SETRANGE32, static_cast<WPARAM>(minimum), maximum);
    ::SendMessageA(c, PBM_SETPOS, static_cast<WPARAM>(position), 0);
  }
  void setChecked(int32_t id, bool checked) override {
    if (item(id) != nullptr) ::CheckDlgButton(window_, id, checked ? BST_CHECKED : BST_UNCHECKED);
  }
  bool checked(int32_t id) override { return ::IsDlgButtonChecked(window_, id) == BST_CHECKED; }
  void processPendingMessages() override {
    MSG message;
    // Drains every queued message of this thread and lets IsDialogMessageA handle dialog keys such
    // as Tab first, so a long-running handler can keep the window responsive.
    while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (!::IsDialogMessageA(window_, &message)) {
        ::TranslateMessage(&message);
        ::DispatchMessageA(&message);
      }
    }
  }
  void end(int32_t result) override { ::EndDialog(window_, result); }

 private:
  HWND item(int32_t id) { return ::GetDlgItem(window_, id); }

  NativeDialogEvents& events_;
  HWND window_ = nullptr;
};

INT_PTR handleDialogMessage(HWND window, UINT message, WPARAM first, LPARAM second) {
  if (message == WM_INITDIALOG) {
    // The last argument of DialogBoxParamA arrives here; it is the Dialog built by
    // runNativeDialog.
    auto* dialog = reinterpret_cast<Dialog*>(second);
    ::SetWindowLongPtrA(window, GWLP_USERDATA, second);
    dialog->attach(window);
    dialog->events().initialised(*dialog);
    return TRUE;
  }
  auto* dialog = reinterpret_cast<Dialog*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
  // Messages that come before WM_INITDIALOG find no pointer yet and get default handling.
  if (dialog == nullptr) return FALSE;
  switch (message) {
    case WM_COMMAND:
      // Only button clicks become commands; other notifications go to default handling.
      if (HIWORD(first) == BN_CLICKED) {
        dialog->events().command(*dialog, LOWORD(first));
        return TRUE;
      }
      return FALSE;
    case WM_HSCROLL:
      // A nonzero second value is the trackbar that sent the scroll, which is reported by its
      // control id.
      if (second != 0) {
        dialog->events().scrolled(*dialog, ::GetDlgCtrlID(reinterpret_cast<HWND>(second)));
        return TRUE;
      }
      return FALSE;
    case WM_CLOSE:
      // Closing is routed as Cancel, and returning TRUE leaves ending the dialog to the handler.
      dialog->events().command(*dialog, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

// The system calls the dialog procedure from its own frames, which no exception can
// unwind through: one that leaves a handler ends the dialog with -1 (the dialog failed).
INT_PTR CALLBACK dialogProcedure(HWND window, UINT message, WPARAM first, LPARAM second) {
  try {
    return handleDialogMessage(window, message, first, second);
  } catch (...) {
    ::EndDialog(window, -1);
    return TRUE;
  }
}

}  // namespace

bool nativeDialogsAvailable() { return true; }

int32_t runNativeDialog(int32_t templateId, WindowHandle parent, NativeDialogEvents& events) {
  // The sliders and the progress bar are common controls.
  INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES | ICC_PROGRESS_CLASS};
  ::InitCommonControlsEx(&classes);
  Dialog dialog(events);
  // A parent that is not a live window gives an unowned dialog.
  HWND owner = parent != nullptr && ::IsWindow(static_cast<HWND>(parent)) ? static_cast<HWND>(parent) : nullptr;
  const INT_PTR result = ::DialogBoxParamA(ownModule(), MAKEINTRESOURCEA(templateId), owner, dialogProcedure,
                                           reinterpret_cast<LPARAM>(&dialog));
  // -1 covers both a template that fails to load and an exception caught in the procedure.
  return result == -1 ? -1 : static_cast<int32_t>(result);
}

bool nativeAskYesNo(WindowHandle parent, const std::string& text, const std::string& caption) {
  // True only when the user picks Yes.
  return ::MessageBoxA(static_cast<HWND>(parent), text.c_str(), caption.c_str(), MB_YESNO | MB_ICONSTOP) == IDYES;
}

void nativeShowMessage(WindowHandle parent, const std::string& text, const std::string& caption) {
  ::MessageBoxA(static_cast<HWND>(parent), text.c_str(), caption.c_str(), MB_OK);
}

}  // namespace ridgekit::platform
