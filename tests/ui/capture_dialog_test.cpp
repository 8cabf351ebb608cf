// The capture dialog model on a simulated reader (through its handle), with a
// recording reader in between where a test needs the reader to answer otherwise.
#include "ui/capture_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <set>
#include <vector>

#include "tests/support/dialog_doubles.h"
#include "tests/support/family_device_fixture.h"
#include "ui/dialog_texts.h"

namespace ridgekit::testsupport {
namespace {

namespace id = ui::control;
using ui::CaptureDialog;

// The tests treat pure blue at (10, 10) as undrawn, so any other colour there counts as a drawn
// picture.
bool pictureDrawn(const MemoryDialogHost& host) { return host.picture.pixel(10, 10) != platform::Rgb{0, 0, 255}; }

class CaptureDialogTest : public FamilyDeviceFixture {
 protected:
  // Opens the simulated reader with a finger on it; the dialog goes through `recording`.
  bool openReader() {
    // The sensor in slot 0 gets finger 1 before open, and the opened reader then gets placeFinger,
    // so captures see a finger from the start.
    bay.attach(0);
    bay.sensorAt(0)->setFinger(1, sim::Placement{});
    if (open(0) == nullptr) return false;
    bay.at(0)->placeFinger();
    // Calls pass from the dialog to the recording layer and then to the handle. The recording
    // device holds a raw pointer to handleDevice, so it must be built after it and not outlive it.
    handleDevice = std::make_unique<ui::HandleDialogDevice>(lastHandle);
    recording = std::make_unique<RecordingDevice>(handleDevice.get());
    return true;
  }
  // The device, host and message boxes must all be set before OnInitDialog, because initialisation
  // reads the reader's values into the controls.
  void show(CaptureDialog& d) {
    d.device = recording.get();
    d.setHost(&host);
    d.setMessageBoxes(&boxes);
    d.OnInitDialog();
  }
  ReaderProperties properties() {
    ReaderProperties p{};
    lastHandle->ops->GetProperties(lastHandle, &p);
    return p;
  }
  uint8_t option5() {
    // Starts at 0xFF so that a call which writes nothing is noticed.
    uint8_t v = 0xFF;
    lastHandle->ops->DeviceParameter(lastHandle, ReaderParamGetOption5, &v);
    return v;
  }

  std::unique_ptr<ui::HandleDialogDevice> handleDevice;
  std::unique_ptr<RecordingDevice> recording;
  MemoryDialogHost host;
  AnsweringBoxes boxes;
};

TEST_F(CaptureDialogTest, InitialisationSetsRangesEnableStatesAndTheReadersValues) {
  ASSERT_TRUE(openReader());
  uint8_t on = 1;
  // Option 5 is switched on before the dialog exists, so initialisation must read it back as
  // checked.
  lastHandle->ops->DeviceParameter(lastHandle, ReaderParamSetOption5, &on);
  CaptureDialog d;
  show(d);

  const struct {
    int32_t control;
    int32_t lo, hi, tick, frequency, page;
  } sliders[] = {{id::kLevelSlider, 0, 100, 5, 5, 10},
                 {id::kContrastSlider, 0, 100, 5, 5, 5},
                 {id::kGainSlider, 0, 1, 1, 1, 1},
                 {id::kSensitivitySlider, 0, 10, 1, 1, 1}};
  // Each slider has a range, one tick mark, a tick frequency and a page size; only the level
  // slider's page differs (10 instead of 5 on contrast).
  for (const auto& s : sliders) {
    const ui::Control& c = d.control(s.control);
    EXPECT_EQ(c.minimum, s.lo) << s.control;
    EXPECT_EQ(c.maximum, s.hi) << s.control;
    EXPECT_EQ(c.ticks, std::vector<int32_t>{s.tick}) << s.control;
    EXPECT_EQ(c.tickFrequency, s.frequency) << s.control;
    EXPECT_EQ(c.page, s.page) << s.control;
  }
  EXPECT_EQ(d.control(id::kProgress).maximum, 100);

  // After initialisation these ids are disabled and every other control is enabled.
  const std::set<int32_t> disabled = {3002, 3003, 3005, 3006, 3011, 3012, 3008, 3009, 3010, 9000, 9001};
  for (const auto& [controlId, c] : d.controls())
    EXPECT_EQ(c.enabled, disabled.count(controlId) == 0) << "control " << controlId;

  // The reader's values: level 50, offset 16 (0), the gain (shown as a number), option on.
  EXPECT_EQ(d.control(id::kLevelSlider).position, 50);
  EXPECT_EQ(d.control(id::kLevelText).text, "50");
  EXPECT_EQ(d.control(id::kContrastText).text, "0");
  EXPECT_EQ(d.control(id::kGainSlider).position, 0);
  EXPECT_EQ(d.control(id::kGainText).text, std::to_string(properties().gain));
  EXPECT_TRUE(d.control(id::kOption).checked);
  EXPECT_EQ(d.savedOption(), 1);
  ASSERT_NE(d.savedProperties(), nullptr);
  const ReaderProperties now = properties();
  // The saved snapshot equals the reader's current properties byte for byte.
  EXPECT_EQ(std::memcmp(d.savedProperties(), &now, sizeof(ReaderProperties)), 0);
  EXPECT_EQ(option5(), 1);  // reading parameter 5 left the reader's option as it was
  // -1 means the dialog has not closed.
  EXPECT_EQ(d.result(), -1);
}

TEST_F(CaptureDialogTest, AReaderWithTheFourthValueEnablesItsLabelsButNotItsSlider) {
  RecordingDevice reader;
  // A reader built only from parameters, keyed by parameter id with raw bytes; reporting
  // sensitivity is what turns the fourth value on.
  reader.params[ReaderParamHasSensitivity] = RecordingDevice::bytesOf(int32_t{1});
  reader.params[ReaderParamGetSensitivity] = RecordingDevice::bytesOf(int32_t{7});
  CaptureDialog d;
  d.device = &reader;
  d.OnInitDialog();
  // Labels 3010, 9000 and 9001 become enabled, while the slider stays disabled yet still shows the
  // reader's value 7.
  for (int32_t c : {3010, 9000, 9001}) EXPECT_TRUE(d.control(c).enabled) << c;
  EXPECT_FALSE(d.control(id::kSensitivitySlider).enabled);
  EXPECT_EQ(d.control(id::kSensitivitySlider).position, 7);
  EXPECT_EQ(d.control(id::kSensitivityText).text, "7");
}

TEST_F(CaptureDialogTest, ApplySetsTheSliderLevelAndStopsAtAFailingLevel) {
  ASSERT_TRUE(openReader());
  CaptureDialog d;
  show(d);
  d.setSliderPosition(id::kLevelSlider, 70);
  // The scroll handler copies the slider's position into the level text.
  d.OnHScroll(id::kLevelSlider);
  EXPECT_EQ(d.control(id::kLevelText).text, "70");
  EXPECT_EQ(d.Apply(1), 0);
  EXPECT_EQ(properties().brightnessLevel, 70);
  // Apply(1) sends the level but keeps the saved value; Apply(0) also makes the current level the
  // saved one.
  EXPECT_EQ(d.savedLevel(), 50);  // flag 1 keeps the saved level
  EXPECT_EQ(d.Apply(0), 0);
  EXPECT_EQ(d.savedLevel(), 70);

  recording->calls.clear();
  // With the level call (8) failing, Apply returns that status, and the call list shows it sent
  // nothing afterwards.
  recording->levelStatus = ReaderStatusBusy;
  EXPECT_EQ(d.Apply(0), ReaderStatusBusy);
  EXPECT_EQ(recording->calls, (std::vector<DialogCall>{{8, 70, 0}}));  // nothing after the failing level

  CaptureDialog alone;
  // A dialog without a device returns ReaderStatusFailed.
  EXPECT_EQ(alone.Apply(0), ReaderStatusFailed);
}

TEST_F(CaptureDialogTest, OkWithAnErrorAsksAndStaysOpenOnNo) {
  ASSERT_TRUE(openReader());
  CaptureDialog d;
  show(d);
  recording->levelStatus = ReaderStatusBusy;
  recording->calls.clear();
  // On the answer No, the dialog stays open: no result reaches the host, the status shows the
  // error, and call 11 is never made.
  boxes.answer = false;
  d.OnOK();
  EXPECT_EQ(d.result(), -1);
  EXPECT_TRUE(host.results.empty());
  ASSERT_EQ(boxes.questions.size(), 1u);
  EXPECT_EQ(boxes.questions[0], ui::kCloseQuestion);
  EXPECT_EQ(d.control(id::kStatus).text, ui::errorText(ReaderStatusBusy));
  EXPECT_EQ(std::count(recording->calls.begin(), recording->calls.end(), DialogCall{11, 0, 0}), 0);

  // On Yes it closes with OK, shows the saving text and makes call 11 last.
  boxes.answer = true;
  d.OnOK();
  EXPECT_EQ(d.result(), ui::kDialogOk);
  EXPECT_EQ(host.results, std::vector<int32_t>{ui::kDialogOk});
  EXPECT_EQ(d.control(id::kStatus).text, ui::kSavingText);
  EXPECT_EQ(recording->calls.back(), (DialogCall{11, 0, 0}));
}

TEST_F(CaptureDialogTest, OkWithoutErrorClosesWithoutAQuestion) {
  ASSERT_TRUE(openReader());
  CaptureDialog d;
  show(d);
  d.setSliderPosition(id::kLevelSlider, 35);
  // The OK command applies the slider's 35 without an earlier Apply, and with no error it asks
  // nothing.
  d.OnCommand(id::kOk);
  EXPECT_TRUE(boxes.questions.empty());
  EXPECT_EQ(d.result(), ui::kDialogOk);
  EXPECT_EQ(properties().brightnessLevel, 35);
}

TEST_F(CaptureDialogTest, CancelRestoresEverySavedValue) {
  ASSERT_TRUE(openReader());
  const int32_t gain = properties().gain;
  CaptureDialog d;
  show(d);
  d.setSliderPosition(id::kLevelSlider, 85);
  d.setChecked(id::kOption, true);
  // The level and option change, and Apply(0) makes both the saved values before Cancel.
  ASSERT_EQ(d.Apply(0), 0);
  ASSERT_EQ(properties().brightnessLevel, 85);
  ASSERT_EQ(option5(), 1);

  recording->calls.clear();
  d.OnCommand(id::kCancel);
  EXPECT_EQ(d.result(), ui::kDialogCancel);
  // Cancel restores the values read at initialisation, not the ones the last Apply saved.
  EXPECT_EQ(properties().brightnessLevel, 50);  // the level read when the dialog was refreshed
  EXPECT_EQ(option5(), 0);
  EXPECT_EQ(properties().gain, gain);
  // The restore order: level, call 9, gain, call 11, then the parameter writes for option 5 and
  // sensitivity.
  const std::vector<DialogCall> expected = {{8, 50, 0},
                                            {9, 0, 0},
                                            {13, gain, 0},
                                            {11, 0, 0},
                                            {36, ReaderParamSetOption5, 0},
                                            {36, ReaderParamSetSensitivity, 0}};
  EXPECT_EQ(recording->calls, expected);
}

TEST_F(CaptureDialogTest, TestCaptureWritesTheStatusLineForEachOutcome) {
  ASSERT_TRUE(openReader());
  struct Case {
    const char* name;
    // When set, the recording device returns this status instead of the capture's own.
    std::optional<int32_t> status;  // replaces the reader's status when set
    double rating;
    bool lift;
    bool picture;
  };
  const Case cases[] = {
      {"good frame with a rating", std::nullopt, 0.75, false, true},
      {"good frame, not rated", std::nullopt, -1.0, false, true},
      {"finger area rejected", ReaderStatusFingerAreaRejected, 0.75, false, true},
      {"no finger", std::nullopt, 0.75, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryDialogHost picture;
    CaptureDialog d;
    d.device = recording.get();
    d.setHost(&picture);
    d.OnInitDialog();
    recording->captureStatus = c.status;
    // The capture measure and rating reach the dialog as parameters, stored as raw double bytes.
    recording->params[ReaderParamCaptureMeasure] = RecordingDevice::bytesOf(12.5);
    recording->params[ReaderParamCaptureRating] = RecordingDevice::bytesOf(c.rating);
    if (c.lift) bay.at(0)->liftFinger();
    d.OnCommand(id::kTestCapture);
    const auto& frame = recording->lastFrame;
    // The integer mean of the last captured frame, which appears in the text for a well-rated
    // capture.
    const auto mean = static_cast<int32_t>(std::accumulate(frame.begin(), frame.end(), uint64_t{0}) / frame.size());
    std::string expected;
    // The expected text is chosen in this order: a lifted finger gives the no-finger error, a
    // replaced status gives the rejected text, a rating at or above the threshold adds the mean,
    // and any lower rating leaves it out.
    if (c.lift) {
      expected = ui::errorText(ReaderStatusNoFinger);
    } else if (c.status) {
      expected = ui::rejectedCaptureText(12.5, c.rating);
    } else if (c.rating >= ui::kRatingThreshold) {
      expected = ui::captureText(12.5, c.rating, mean);
    } else {
      expected = ui::captureText(12.5, c.rating);
    }
    EXPECT_EQ(d.control(id::kStatus).text, expected);
    EXPECT_EQ(pictureDrawn(picture), c.picture);
    if (c.picture) {
      // Drawn into the client area less 2 pixels at the right and bottom: 150 x 200, half size.
      EXPECT_EQ(picture.picture.pixel(151, 100), (platform::Rgb{0, 0, 255}));
      EXPECT_EQ(picture.picture.pixel(100, 201), (platform::Rgb{0, 0, 255}));
      EXPECT_NE(picture.picture.pixel(149, 199), (platform::Rgb{0, 0, 255}));
    }
    // The finger goes back on so the next case starts with contact.
    if (c.lift) bay.at(0)->placeFinger();
  }
}

TEST(CaptureDialogDarkMeasure, CountsPixelsFromZeroToFour) {
  const struct {
    int32_t dark;  // pixels at 0..4 among 100
    int32_t expected;
  } cases[] = {{0, 0}, {1, 8}, {2, 17}, {10, 89}, {100, 891}};
  for (const auto& c : cases) {
    std::vector<uint8_t> frame(100, 5);  // 5 is not dark
    // i % 5 cycles through 0 to 4, so every value from 0 to 4 appears and is counted.
    for (int32_t i = 0; i < c.dark; ++i) frame[static_cast<std::size_t>(i)] = static_cast<uint8_t>(i % 5);
    EXPECT_EQ(CaptureDialog::DarkMeasure(frame.data(), 10, 10), c.expected) << c.dark;
  }
}

// Frames whose dark measure depends on the level alone.
std::function<void(uint8_t*, int32_t)> darkByLevel(std::function<int32_t(int32_t level)> darkPixels) {
  // Fills a 300 x 400 frame with 128, then makes its first darkPixels(level) bytes 0.
  return [darkPixels](uint8_t* frame, int32_t level) {
    std::fill(frame, frame + 300 * 400, uint8_t{128});
    std::fill(frame, frame + darkPixels(level), uint8_t{0});
  };
}

std::vector<int64_t> levels(int from, int to, int step) {
  std::vector<int64_t> out;
  // Inclusive in either direction: levels(0, 30, 5) gives 0, 5, ..., 30, and levels(50, 0, -5)
  // gives 50, 45, ..., 0.
  for (int l = from; step > 0 ? l <= to : l >= to; l += step) out.push_back(l);
  return out;
}

std::vector<int64_t> joined(std::vector<int64_t> a, const std::vector<int64_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A dialog on a recording device with a memory host and answering boxes, initialised,
// the calls of its initialisation forgotten.
struct OpenedDialog {
  RecordingDevice reader;
  MemoryDialogHost host;
  AnsweringBoxes boxes;
  CaptureDialog d;
  void open() {
    d.device = &reader;
    d.setHost(&host);
    d.setMessageBoxes(&boxes);
    d.OnInitDialog();
    // Clearing the calls leaves only those of the action under test in reader.calls.
    reader.calls.clear();
  }
};

TEST(CaptureDialogAutoBrightness, SearchesUpThenDownAndKeepsTheLevelFound) {
  // 6000 of 120000 pixels are dark here, and 600 in kFew.
  constexpr int32_t kMany = 300 * 400 / 20;  // dark measure 45
  constexpr int32_t kFew = 300 * 400 / 200;  // dark measure 4
  const struct {
    const char* name;
    std::function<int32_t(int32_t)> dark;
    std::vector<int64_t> levelsTried;
    int32_t level;  // the dialog's level afterwards
    int32_t progress;
    bool found;
  } cases[] = {
      {"clear from 30 up, dark enough at 25", [](int32_t l) { return l >= 30 ? 0 : kMany; },
       joined(levels(0, 30, 5), {30, 25}), 25, 100, true},
      {"never free of dark pixels", [](int32_t) { return kMany; }, joined(levels(0, 100, 5), {50}), 50, 100, true},
      {"never dark enough", [](int32_t) { return kFew; }, joined(levels(0, 100, 5), levels(50, 0, -5)), 40, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenedDialog dialog;
    auto& [reader, host, boxes, d] = dialog;
    reader.level = 40;
    reader.frameAtLevel = darkByLevel(c.dark);
    dialog.open();
    d.OnCommand(id::kAutoBrightness);
    std::vector<int64_t> tried = reader.levelsSet();
    ASSERT_FALSE(tried.empty());
    // The first level set is the Apply of the current 40 before the search starts.
    EXPECT_EQ(tried.front(), 40);  // the Apply before the search
    tried.erase(tried.begin());
    EXPECT_EQ(tried, c.levelsTried);
    EXPECT_EQ(d.levelValue(), c.level);
    EXPECT_EQ(d.control(id::kLevelSlider).position, c.level);
    EXPECT_EQ(d.control(id::kProgress).position, c.progress);
    EXPECT_EQ(d.control(id::kProgress).step, 5);
    if (c.found) {
      EXPECT_EQ(d.control(id::kStatus).text, ui::brightnessFoundText(c.level));
    }
    // The host pumps messages once for each level the search tries.
    EXPECT_EQ(host.pumps, static_cast<int>(c.levelsTried.size()));
    EXPECT_TRUE(pictureDrawn(host));
    EXPECT_TRUE(boxes.messages.empty());
    // After the search, these controls are enabled again and the others in the next list stay
    // disabled.
    for (int32_t on : {3001, 3004, 3007, 1, 2, 3, 4}) EXPECT_TRUE(d.control(on).enabled) << on;
    for (int32_t off : {3002, 3003, 3005, 3006, 3008}) EXPECT_FALSE(d.control(off).enabled) << off;
    EXPECT_FALSE(d.busy());
  }
}

TEST(CaptureDialogAutoBrightness, ACaptureErrorGoingUpShowsItAndSearchesDownFromFifty) {
  OpenedDialog dialog;
  auto& [reader, host, boxes, d] = dialog;
  reader.frameAtLevel = darkByLevel([](int32_t) { return 300 * 400 / 20; });
  dialog.open();
  // The third capture (level 10) fails; the others succeed.
  int captures = 0;
  const auto fill = reader.frameAtLevel;
  // Each capture first fills the frame, then sets the status for the following answer from a
  // counter captured by reference, so only the third capture (level 10) fails.
  reader.frameAtLevel = [&](uint8_t* frame, int32_t level) {
    fill(frame, level);
    reader.captureStatus = ++captures == 3 ? std::optional<int32_t>(ReaderStatusNoFinger) : std::nullopt;
  };
  d.OnAutoBrightness();
  std::vector<int64_t> tried = reader.levelsSet();
  tried.erase(tried.begin());
  // After the error at 10, the downward search starts at 50, which is dark enough at once.
  EXPECT_EQ(tried, (std::vector<int64_t>{0, 5, 10, 50}));
  EXPECT_EQ(boxes.messages, std::vector<std::string>{ui::errorText(ReaderStatusNoFinger)});
  EXPECT_EQ(d.levelValue(), 50);
}

TEST(CaptureDialogAutoBrightness, AFailingApplyShowsTheErrorAndSearchesNothing) {
  RecordingDevice reader;
  CaptureDialog d;
  AnsweringBoxes boxes;
  d.device = &reader;
  d.setMessageBoxes(&boxes);
  d.OnInitDialog();
  reader.levelStatus = ReaderStatusBusy;
  reader.calls.clear();
  d.OnAutoBrightness();
  // Only the failing Apply's level is set; the error is shown in a message box and the search
  // never starts.
  EXPECT_EQ(reader.levelsSet().size(), 1u);
  EXPECT_EQ(
      std::count_if(reader.calls.begin(), reader.calls.end(), [](const DialogCall& c) { return c.position == 2; }), 0);
  EXPECT_EQ(boxes.messages, std::vector<std::string>{ui::errorText(ReaderStatusBusy)});
}

}  // namespace
}  // namespace ridgekit::testsupport
