/*
 * Runs a reader's capture settings dialog. Controls live in a map keyed by id, and each setter
 * tells the host through controlChanged. OnInitDialog sets the ranges, disables the contrast, gain
 * and sensitivity controls, and reads option 5. Refresh then loads the reader's properties into
 * the sliders and into saved copies. Apply writes the slider values to the device; OK applies and
 * stops the sensor, while Cancel writes the saved values back. Test capture and auto brightness
 * capture frames, rate them and draw them into the picture window.
 */
#include "ui/capture_dialog.h"

#include <algorithm>
#include <cstring>

#include "ui/dialog_texts.h"
#include "ui/frame_preview.h"

namespace ridgekit::ui {

namespace {

// Margins (right and bottom) of the picture drawn by a test capture and by the two search passes.
constexpr int32_t kTestMargin = 2;
constexpr int32_t kUpMargin = 2;
constexpr int32_t kDownMargin = 10;
// Levels per search step; also used as the progress bar's step.
constexpr int32_t kSearchStepLevels = 5;

Control slider(int32_t id) {
  Control c;
  c.id = id;
  c.kind = ControlKind::Slider;
  return c;
}

Control labelled(int32_t id, ControlKind kind, const char* caption) {
  Control c;
  c.id = id;
  c.kind = kind;
  c.caption = caption;
  return c;
}

// An integer mean that rounds down ({10, 11} gives 10); an empty frame gives 0.
int32_t meanGrey(const std::vector<uint8_t>& frame) {
  if (frame.empty()) return 0;
  uint64_t sum = 0;
  for (uint8_t v : frame) sum += v;
  return static_cast<int32_t>(sum / frame.size());
}

}  // namespace

CaptureDialog::CaptureDialog() {
  using namespace control;
  // The template: every control starts enabled, as a dialog template's controls do.
  add(slider(kLevelSlider));
  add(slider(kContrastSlider));
  add(slider(kGainSlider));
  add(slider(kSensitivitySlider));
  for (int32_t id : {kLevelText, kContrastText, kGainText, kSensitivityText, kStatus})
    add(labelled(id, ControlKind::Text, ""));
  add(labelled(kLevelLabel, ControlKind::Label, "Brightness level"));
  add(labelled(kContrastLabel, ControlKind::Label, "Contrast"));
  add(labelled(kGainLabel, ControlKind::Label, "Gain"));
  add(labelled(kSensitivityLabel, ControlKind::Label, "Sensitivity"));
  add(labelled(kSensitivityLow, ControlKind::Label, "low"));
  add(labelled(kSensitivityHigh, ControlKind::Label, "high"));
  add(labelled(kProgress, ControlKind::ProgressBar, ""));
  add(labelled(kPicture, ControlKind::Picture, ""));
  add(labelled(kPictureFrame, ControlKind::Frame, "Picture"));
  add(labelled(kOption, ControlKind::CheckBox, "Rate every frame and steer the brightness while capturing"));
  add(labelled(kTestCapture, ControlKind::Button, "Test capture"));
  add(labelled(kAutoBrightness, ControlKind::Button, "Auto brightness"));
  add(labelled(kOk, ControlKind::Button, "OK"));
  add(labelled(kCancel, ControlKind::Button, "Cancel"));
}

// An id added twice keeps only the later control.
void CaptureDialog::add(Control c) { controls_[c.id] = std::move(c); }

// Unknown ids get a shared default control instead of an exception, unlike at(), which throws
// std::out_of_range.
const Control& CaptureDialog::control(int32_t id) const {
  static const Control none;
  const auto it = controls_.find(id);
  return it != controls_.end() ? it->second : none;
}

Control& CaptureDialog::at(int32_t id) { return controls_.at(id); }

void CaptureDialog::changed(int32_t id) {
  if (host_ != nullptr) host_->controlChanged(id);
}

void CaptureDialog::setEnabled(int32_t id, bool enabled) {
  at(id).enabled = enabled;
  changed(id);
}

void CaptureDialog::setText(int32_t id, const std::string& text) {
  at(id).text = text;
  changed(id);
}

void CaptureDialog::setPosition(int32_t id, int32_t position) {
  Control& c = at(id);
  // The upper bound is kept at least the minimum, as std::clamp requires. On the 0..1 gain slider,
  // position 5 becomes 1.
  c.position = std::clamp(position, c.minimum, std::max(c.minimum, c.maximum));
  changed(id);
}

void CaptureDialog::setSliderPosition(int32_t id, int32_t position) {
  // Only an existing slider is moved; anything else is ignored.
  if (control(id).kind != ControlKind::Slider || controls_.count(id) == 0) return;
  setPosition(id, position);
}

void CaptureDialog::setChecked(int32_t id, bool checked) {
  if (controls_.count(id) == 0 || at(id).kind != ControlKind::CheckBox) return;
  at(id).checked = checked;
  changed(id);
}

void CaptureDialog::UpdateData(bool save) {
  if (save) {
    // Saving stores the checkbox as 0 or 1; loading pushes optionValue_ back into the checkbox.
    optionValue_ = at(control::kOption).checked ? 1 : 0;
  } else {
    setChecked(control::kOption, optionValue_ != 0);
  }
}

int32_t CaptureDialog::ReadProperties(ReaderProperties* out) {
  *out = ReaderProperties{};
  // The properties are reset before the device fills them. out and device must be non-null,
  // because neither is checked here.
  return device->GetProperties(out);
}

void CaptureDialog::OnInitDialog() {
  using namespace control;
  const auto range = [this](int32_t id, int32_t lo, int32_t hi, int32_t tick, int32_t frequency, int32_t page) {
    Control& c = at(id);
    c.minimum = lo;
    c.maximum = hi;
    c.ticks = {tick};
    c.tickFrequency = frequency;
    c.page = page;
    changed(id);
  };
  // Level and contrast run 0..100 with ticks every 5, gain 0..1 and sensitivity 0..10; only the
  // level page is 10.
  range(kLevelSlider, 0, 100, 5, 5, 10);
  range(kContrastSlider, 0, 100, 5, 5, 5);
  range(kGainSlider, 0, 1, 1, 1, 1);
  range(kSensitivitySlider, 0, 10, 1, 1, 1);
  at(kProgress).minimum = 0;
  at(kProgress).maximum = 100;
  changed(kProgress);

  // When the reader reports sensitivity, only the three sensitivity labels are enabled again. The
  // sensitivity slider and text stay disabled.
  for (int32_t id : {kContrastSlider, kGainSlider, kContrastText, kGainText, kSensitivitySlider, kSensitivityText,
                     kContrastLabel, kGainLabel, kSensitivityLabel, kSensitivityLow, kSensitivityHigh})
    setEnabled(id, false);

  if (device != nullptr) {
    uint8_t option = 0;
    device->DeviceParameter(ReaderParamGetOption5, &option);
    // savedOption_ is what Cancel writes back; optionValue_ follows the checkbox.
    savedOption_ = option;
    optionValue_ = savedOption_;
    // Option 5's setter is called only for its effect on readers that have one; the buffer
    // holds the value just read, so a reader that takes it as a setting keeps its option.
    uint8_t unused = option;
    device->DeviceParameter(ReaderParamSetOption5, &unused);
    int32_t hasSensitivity = 0;
    device->DeviceParameter(ReaderParamHasSensitivity, &hasSensitivity);
    if (hasSensitivity != 0) {
      for (int32_t id : {kSensitivityLabel, kSensitivityLow, kSensitivityHigh}) setEnabled(id, true);
    }
  }
  // Runs after option 5 is read, so the checkbox shows the reader's option.
  UpdateData(false);
  if (device != nullptr) Refresh();
}

void CaptureDialog::Refresh() {
  using namespace control;
  if (device == nullptr) return;
  ReaderProperties props{};
  ReadProperties(&props);
  // Allocated once and reused by later refreshes; Cancel restores only when it exists.
  if (!savedProperties_) savedProperties_ = std::make_unique<ReaderProperties>();
  *savedProperties_ = props;
  // The current and saved values are set together. Gain has no saved copy here; Cancel takes it
  // from savedProperties_.
  levelValue_ = savedLevel_ = props.brightnessLevel;
  valueB_ = savedValueB_ = props.value16;
  valueC_ = props.gain;
  int32_t d = 0;
  device->DeviceParameter(ReaderParamGetSensitivity, &d);
  valueD_ = savedValueD_ = d;
  setPosition(kLevelSlider, levelValue_);
  setPosition(kContrastSlider, valueB_);
  // The gain slider starts at 0, while its text shows the reader's gain.
  setPosition(kGainSlider, 0);
  setPosition(kSensitivitySlider, valueD_);
  setPosition(kProgress, 0);
  setText(kLevelText, numberText(levelValue_));
  setText(kContrastText, numberText(valueB_));
  setText(kGainText, numberText(valueC_));
  setText(kSensitivityText, numberText(valueD_));
}

void CaptureDialog::OnHScroll(int32_t sliderId) {
  using namespace control;
  const std::map<int32_t, int32_t> textOf = {{kLevelSlider, kLevelText},
                                             {kContrastSlider, kContrastText},
                                             {kGainSlider, kGainText},
                                             {kSensitivitySlider, kSensitivityText}};
  const auto it = textOf.find(sliderId);
  if (it == textOf.end()) return;
  // The text follows its slider's position; other ids are ignored.
  setText(it->second, numberText(at(sliderId).position));
}

int32_t CaptureDialog::Apply(int32_t flag) {
  using namespace control;
  if (device == nullptr) return ReaderStatusFailed;
  levelValue_ = at(kLevelSlider).position;
  // The level is written first, and its failure returns before anything else is written. The later
  // device calls' results are not checked.
  const int32_t level = device->SetLevel(levelValue_);
  if (level != ReaderStatusOk) return level;
  valueB_ = at(kContrastSlider).position;
  device->SetValue16(valueB_);
  // The checkbox is read into optionValue_ before option 5 is written from it.
  UpdateData(true);
  uint8_t option = optionValue_ != 0 ? 1 : 0;
  device->DeviceParameter(ReaderParamSetOption5, &option);
  valueD_ = at(kSensitivitySlider).position;
  int32_t d = valueD_;
  device->DeviceParameter(ReaderParamSetSensitivity, &d);
  // With flag 0 (OK and auto brightness) the applied level and contrast become the saved pair;
  // test capture passes 1 and leaves it.
  if (flag == 0 && (levelValue_ != savedLevel_ || valueB_ != savedValueB_)) {
    savedLevel_ = levelValue_;
    savedValueB_ = valueB_;
  }
  return ReaderStatusOk;
}

void CaptureDialog::OnOK() {
  setStatus(kSavingText);
  const int32_t status = Apply(0);
  if (status != ReaderStatusOk) {
    setStatus(errorText(status));
    // After a failed apply the dialog closes only on a yes; without a message box host it stays
    // open.
    const bool close = boxes_ != nullptr && boxes_->askYesNo(kCloseQuestion, kCloseQuestionCaption);
    if (!close) return;
  }
  // Set again because Apply's error text may have replaced it.
  setStatus(kSavingText);
  if (device != nullptr) device->SetSensorActive(0);
  EndDialog(kDialogOk);
}

void CaptureDialog::OnCancel() {
  // Without a prior Refresh nothing is restored, and the dialog just ends.
  if (device != nullptr && savedProperties_) {
    const ReaderProperties& saved = *savedProperties_;
    device->SetLevel(saved.brightnessLevel);
    device->SetValue16(saved.value16);
    device->SetGain(saved.gain);
    device->SetSensorActive(0);
    uint8_t option = savedOption_ != 0 ? 1 : 0;
    device->DeviceParameter(ReaderParamSetOption5, &option);
    int32_t d = savedValueD_;
    device->DeviceParameter(ReaderParamSetSensitivity, &d);
  }
  EndDialog(kDialogCancel);
}

void CaptureDialog::EndDialog(int32_t result) {
  result_ = result;
  if (host_ != nullptr) host_->endDialog(result);
}

void CaptureDialog::OnCommand(int32_t id) {
  switch (id) {
    case control::kOk:
      OnOK();
      break;
    case control::kCancel:
      OnCancel();
      break;
    case control::kTestCapture:
      OnTestCapture();
      break;
    case control::kAutoBrightness:
      OnAutoBrightness();
      break;
    default:
      break;
  }
}

platform::DrawRect CaptureDialog::PictureRect(int32_t margin) {
  platform::DrawRect r{};
  if (host_ != nullptr) platform::getClientRect(host_->pictureWindow(), &r);
  // The margin trims the right and bottom edges; without a host the rectangle starts all zero.
  r.right -= margin;
  r.bottom -= margin;
  return r;
}

void CaptureDialog::ShowError(int32_t status) {
  setStatus(errorText(status));
  if (boxes_ != nullptr) boxes_->showMessage(errorText(status), kErrorCaption);
}

void CaptureDialog::OnTestCapture() {
  const int32_t applied = Apply(1);
  if (applied != ReaderStatusOk) {
    setStatus(errorText(applied));
    return;
  }
  setPosition(control::kProgress, 0);
  setStatus(kTestCaptureText);
  if (device == nullptr) return;

  ReaderProperties props{};
  ReadProperties(&props);
  FramePreview preview;
  preview.window = host_ != nullptr ? host_->pictureWindow() : nullptr;
  preview.Setup(props.width, props.height);
  // Setup runs even for an empty size; the check comes after it.
  if (props.width <= 0 || props.height <= 0) {  // nothing to capture into
    setStatus(errorText(ReaderStatusFailed));
    return;
  }
  // One byte per pixel; the size is multiplied in size_t.
  std::vector<uint8_t> frame(static_cast<std::size_t>(props.width) * static_cast<std::size_t>(props.height));
  const int32_t status = device->CaptureImage(frame.data());
  // A frame rejected for its finger area is still rated and drawn, with its own status text.
  if (status != ReaderStatusOk && status != ReaderStatusFingerAreaRejected) {
    setStatus(errorText(status));
  } else {
    double measure = 0.0;
    double rating = 0.0;
    device->DeviceParameter(ReaderParamCaptureMeasure, &measure);
    device->DeviceParameter(ReaderParamCaptureRating, &rating);
    if (status == ReaderStatusFingerAreaRejected) {
      setStatus(rejectedCaptureText(measure, rating));
    } else if (rating >= kRatingThreshold) {
      setStatus(captureText(measure, rating, meanGrey(frame)));
    } else {
      setStatus(captureText(measure, rating));
    }
    preview.SetFrame(frame.data());
    const platform::DrawRect r = PictureRect(kTestMargin);
    preview.DrawToWindow(&r);
  }
}

int32_t CaptureDialog::DarkMeasure(const uint8_t* frame, int32_t width, int32_t height) {
  if (frame == nullptr || width <= 0 || height <= 0) return 0;
  const int64_t total = static_cast<int64_t>(width) * height;
  int64_t n = 0;
  for (int64_t i = 0; i < total; ++i) n += frame[i] <= 4 ? 1 : 0;
  // Counts pixels of value 4 or less and scales them to about 900 × their share. For 100×100 with
  // 50 dark pixels: 50 × 4500 = 225000, divided by 10001 gives 22, then by 5 gives 4.
  return static_cast<int32_t>(n * 4500 / (total + 1) / 5);
}

void CaptureDialog::EnableControls(int32_t flag) {
  using namespace control;
  for (int32_t id : {kLevelSlider, kLevelText, kLevelLabel, kAutoBrightness, kTestCapture, kOk, kCancel})
    setEnabled(id, flag == 1);
  // Contrast and gain controls stay disabled either way.
  for (int32_t id : {kContrastSlider, kGainSlider, kContrastText, kGainText, kContrastLabel}) setEnabled(id, false);
}

int32_t CaptureDialog::SearchStep(int32_t level, FramePreview& preview, std::vector<uint8_t>& frame,
                                  const ReaderProperties& props, int32_t margin, int32_t* status) {
  setText(control::kLevelText, numberText(level));
  device->SetLevel(level);
  *status = device->CaptureImage(frame.data());
  if (*status != ReaderStatusOk) return -1;
  preview.SetFrame(frame.data());
  const platform::DrawRect r = PictureRect(margin);
  preview.DrawToWindow(&r);
  return DarkMeasure(frame.data(), props.width, props.height);
}

void CaptureDialog::OnAutoBrightness() {
  using namespace control;
  // busy_ blocks re-entry, because pump() handles pending messages during the search and could
  // deliver another click.
  if (device == nullptr || busy_) return;
  const int32_t applied = Apply(0);
  if (applied != ReaderStatusOk) {
    ShowError(applied);
    return;
  }
  busy_ = true;
  setStatus(kAutoBrightnessText);
  EnableControls(0);
  at(kProgress).step = kSearchStepLevels;
  setPosition(kProgress, 0);
  ReaderProperties props{};
  ReadProperties(&props);
  FramePreview preview;
  preview.window = host_ != nullptr ? host_->pictureWindow() : nullptr;
  preview.Setup(props.width, props.height);
  std::vector<uint8_t> frame(static_cast<std::size_t>(std::max(props.width, 0)) *
                             static_cast<std::size_t>(std::max(props.height, 0)));
  const auto pump = [this] {
    if (host_ != nullptr) host_->processPendingMessages();
  };

  // Upward pass: b climbs 0, 5, 10, … and stops at the first frame with no dark pixels, setting r
  // = b. A capture error, or passing 100, restarts the downward pass from 50 with r still 50.
  if (!frame.empty()) {
    // Upward: the first level whose frame has no dark pixels.
    int32_t b = 0;
    int32_t r = 50;
    for (;;) {
      setPosition(kLevelSlider, b);
      setPosition(kProgress, b);
      pump();
      int32_t status = 0;
      const int32_t dark = SearchStep(b, preview, frame, props, kUpMargin, &status);
      if (dark < 0) {
        ShowError(status);
        b = 50;
        break;
      }
      if (dark == 0) {
        r = b;
        break;
      }
      b += kSearchStepLevels;
      if (b > 100) {
        b = 50;
        break;
      }
    }
    // Downward: from there, the first level whose frame shows enough dark (ridge) pixels.
    for (;;) {
      // Falling below 0 ends with no result, and levelValue_ keeps its value.
      if (b < 0) {
        setPosition(kProgress, 0);
        break;
      }
      setPosition(kLevelSlider, b);
      pump();
      int32_t status = 0;
      const int32_t dark = SearchStep(b, preview, frame, props, kDownMargin, &status);
      if (dark < 0) {
        ShowError(status);
        setPosition(kProgress, 0);
        break;
      }
      if (dark > 9) {
        setPosition(kProgress, 100);
        // The found level becomes both the current and the saved level.
        levelValue_ = savedLevel_ = r;
        setStatus(brightnessFoundText(r));
        break;
      }
      b = r - kSearchStepLevels;
      r = b;
    }
  } else {
    ShowError(ReaderStatusFailed);
  }

  // The controls are reset from the current values whether or not a level was found.
  setPosition(kLevelSlider, levelValue_);
  setPosition(kContrastSlider, valueB_);
  setPosition(kGainSlider, valueC_);
  setText(kLevelText, numberText(levelValue_));
  setText(kContrastText, numberText(valueB_));
  setText(kGainText, numberText(valueC_));
  EnableControls(1);
  // Cleared only after the controls are enabled again.
  busy_ = false;
}

}  // namespace ridgekit::ui
