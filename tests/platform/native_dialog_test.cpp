// The system's own dialogs: the capture dialog's template in the resources, and
// the control operations on it. Linux has none.
#include "platform/native_dialog.h"

#include <gtest/gtest.h>

#include "ui/capture_dialog.h"

namespace ridgekit::platform {
namespace {

// Checks what the test asks of the open dialog, then closes it with a result of its own.
class Probe final : public NativeDialogEvents {
 public:
  void initialised(NativeDialog& d) override {
    const ui::CaptureDialog model;
    for (const auto& entry : model.controls()) {
      if (d.control(entry.first) == nullptr) missing.push_back(entry.first);
    }
    d.setText(ui::control::kStatus, "status line");
    status = d.text(ui::control::kStatus);
    d.setSlider(ui::control::kLevelSlider, SliderState{10, 90, 40, 5, 10, {}});
    d.setSlider(ui::control::kContrastSlider, SliderState{0, 20, 99, 1, 0, {3, 7}});  // kept inside the range
    levelPosition = d.sliderPosition(ui::control::kLevelSlider);
    clampedPosition = d.sliderPosition(ui::control::kContrastSlider);
    d.setChecked(ui::control::kOption, true);
    checked = d.checked(ui::control::kOption);
    d.setEnabled(ui::control::kTestCapture, false);
    disabled = !d.enabled(ui::control::kTestCapture);
    d.processPendingMessages();
    d.end(7);
  }
  void command(NativeDialog&, int32_t) override {}
  void scrolled(NativeDialog&, int32_t) override {}

  std::vector<int32_t> missing;
  std::string status;
  int32_t levelPosition = -1;
  int32_t clampedPosition = -1;
  bool checked = false;
  bool disabled = false;
};

TEST(NativeDialog, TheTemplateHoldsEveryControlOfTheModelAndTheControlsTakeTheirStates) {
  Probe probe;
  if (!nativeDialogsAvailable()) {
    EXPECT_EQ(runNativeDialog(ui::kDialogTemplateId, nullptr, probe), -1);
    EXPECT_FALSE(nativeAskYesNo(nullptr, "question", "caption"));
    return;
  }
  ASSERT_EQ(runNativeDialog(ui::kDialogTemplateId, nullptr, probe), 7);
  EXPECT_TRUE(probe.missing.empty()) << "first control missing from the template: " << probe.missing.front();
  EXPECT_EQ(probe.status, "status line");
  EXPECT_EQ(probe.levelPosition, 40);
  EXPECT_EQ(probe.clampedPosition, 20);
  EXPECT_TRUE(probe.checked);
  EXPECT_TRUE(probe.disabled);
  EXPECT_EQ(runNativeDialog(999, nullptr, probe), -1) << "a template the resources lack";
}

}  // namespace
}  // namespace ridgekit::platform
