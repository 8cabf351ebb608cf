// The capture dialog on the system's own dialog, driven by the model: it opens
// on a device, shows the model's captions, and a click on OK runs the model's OK.
#include "ui/native_capture_dialog.h"

#include <gtest/gtest.h>

#include "platform/window_message.h"
#include "tests/support/family_device_fixture.h"
#include "ui/capture_dialog.h"

namespace ridgekit::testsupport {
namespace {

constexpr uint32_t kCommandMessage = 0x0111;  // a control's command, as a click sends it

class NativeCaptureDialogTest : public FamilyDeviceFixture {
 protected:
  ~NativeCaptureDialogTest() override { ui::setDialogPresenter({}); }
};

TEST_F(NativeCaptureDialogTest, OpensOnTheDeviceShowsTheModelAndClosesWithOk) {
  if (!platform::nativeDialogsAvailable()) {
    EXPECT_FALSE(static_cast<bool>(ui::nativeDialogPresenter()));
    ui::CaptureDialog model;
    EXPECT_EQ(ui::presentNativeDialog(model, nullptr), -1);
    return;
  }
  bay.attach(0);
  ASSERT_NE(open(0), nullptr);
  std::string okCaption;
  std::string modelOkCaption;
  int32_t modelResult = -2;
  ui::setDialogPresenter([&](ui::CaptureDialog& d, void* parent) {
    modelOkCaption = d.control(ui::control::kOk).caption;
    const int32_t r = ui::presentNativeDialog(d, parent, [&](platform::NativeDialog& native) {
      okCaption = native.text(ui::control::kOk);
      // Queued like the user's click; the dialog's own message loop delivers it.
      platform::setMessageSink(nullptr, nullptr);
      EXPECT_TRUE(platform::postWindowMessage(native.window(), kCommandMessage, ui::control::kOk, 0));
    });
    modelResult = d.result();
    return r;
  });
  EXPECT_EQ(lastHandle->ops->ShowCaptureDialog(lastHandle, nullptr), ReaderStatusOk);
  EXPECT_EQ(modelResult, ui::kDialogOk);
  EXPECT_FALSE(okCaption.empty());
  EXPECT_EQ(okCaption, modelOkCaption);
}

}  // namespace
}  // namespace ridgekit::testsupport
