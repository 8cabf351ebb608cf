// The device's show-dialog operation: it runs the capture dialog through the
// registered presenter, on the device's own public operations.
#include <gtest/gtest.h>

#include "tests/support/family_device_fixture.h"
#include "ui/capture_dialog.h"
#include "ui/dialog_presenter.h"

namespace ridgekit::testsupport {
namespace {

class DeviceDialogTest : public FamilyDeviceFixture {
 protected:
  // Clears the presenter so one installed by a test, holding that test's locals by reference, is
  // never called by a later test.
  ~DeviceDialogTest() override { ui::setDialogPresenter({}); }
};

TEST_F(DeviceDialogTest, WithoutAPresenterNoDialogCanBeShown) {
  bay.attach(0);
  ASSERT_NE(open(0), nullptr);
  ui::setDialogPresenter({});
  // With an empty presenter the call fails and records the same failure as the device's last
  // status.
  EXPECT_EQ(lastHandle->ops->ShowCaptureDialog(lastHandle, nullptr), ReaderStatusFailed);
  EXPECT_EQ(lastHandle->ops->GetLastStatus(lastHandle), ReaderStatusFailed);
}

TEST_F(DeviceDialogTest, ThePresenterRunsTheDialogOnTheDevice) {
  bay.attach(0);
  ASSERT_NE(open(0), nullptr);
  int parentSeen = 0;
  int parent = 0;
  ui::setDialogPresenter([&](ui::CaptureDialog& d, void* p) {
    parentSeen += p == &parent ? 1 : 0;
    d.OnInitDialog();
    d.setSliderPosition(ui::control::kLevelSlider, 65);
    d.OnCommand(ui::control::kOk);
    return d.result();
  });
  EXPECT_EQ(lastHandle->ops->ShowCaptureDialog(lastHandle, &parent), ReaderStatusOk);
  EXPECT_EQ(parentSeen, 1);
  ReaderProperties p{};
  lastHandle->ops->GetProperties(lastHandle, &p);
  EXPECT_EQ(p.brightnessLevel, 65);

  // A presenter that cannot show the dialog.
  ui::setDialogPresenter([](ui::CaptureDialog&, void*) { return -1; });
  // The presenter's -1 becomes ReaderStatusFailed.
  EXPECT_EQ(lastHandle->ops->ShowCaptureDialog(lastHandle, nullptr), ReaderStatusFailed);
}

}  // namespace
}  // namespace ridgekit::testsupport
