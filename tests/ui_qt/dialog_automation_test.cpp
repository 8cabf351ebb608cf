// The capture dialog driven without a user: the automation presses Test capture,
// saves a picture of the dialog and cancels it, and `ridgekit dialog` reports
// what it did, on Qt's offscreen platform.
#include "ui/qt/dialog_automation.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <filesystem>
#include <string>

#include "tests/support/family_device_fixture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"
#include "ui/qt/qt_front.h"

namespace ridgekit::testsupport {
namespace {

class DialogAutomationTest : public FamilyDeviceFixture {
 protected:
  static void SetUpTestSuite() { ui::qt::ensureApplication(); }
  ~DialogAutomationTest() override { ui::qt::removeDialogPresenter(); }

  TempFolder folder;
};

TEST_F(DialogAutomationTest, PressesTestCaptureSavesTheDialogAndCancelsIt) {
  bay.attach(0);
  bay.sensorAt(0)->setFinger(1, sim::Placement{});
  ASSERT_NE(open(0), nullptr);
  bay.at(0)->placeFinger();
  ReaderHandle* h = lastHandle;
  ui::qt::installDialogPresenter();

  const std::string captured = folder.file("captured.png");
  const std::string plain = folder.file("plain.png");
  const struct {
    const char* name;
    bool testCapture;
    std::string screenshot;
    bool saved;
  } cases[] = {{"test capture and screenshot", true, captured, true},
               {"screenshot only", false, plain, true},
               {"a file that cannot be written", true, folder.file("no-such-folder/x.png"), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t status = -1;
    // Returns only when the automation cancelled the dialog.
    const bool saved = ui::qt::runWithAutomation({c.testCapture, c.screenshot},
                                                 [&] { status = h->ops->ShowCaptureDialog(h, nullptr); });
    EXPECT_EQ(status, ReaderStatusOk);
    EXPECT_EQ(saved, c.saved);
    EXPECT_EQ(std::filesystem::exists(c.screenshot), c.saved);
    ReaderProperties props{};
    h->ops->GetProperties(h, &props);
    EXPECT_EQ(props.brightnessLevel, 50) << "Cancel restores the settings";
  }

  // The same dialog, once with the captured fingerprint in its picture area.
  const QImage withCapture(QString::fromStdString(captured), "PNG");
  const QImage without(QString::fromStdString(plain), "PNG");
  ASSERT_FALSE(withCapture.isNull());
  ASSERT_FALSE(without.isNull());
  EXPECT_EQ(withCapture.size(), without.size());
  EXPECT_NE(withCapture.convertToFormat(QImage::Format_RGB888), without.convertToFormat(QImage::Format_RGB888))
      << "Test capture was not pressed";
}

// The command as a user runs it: what it prints, and its one-line failure.
class DialogCommandTest : public ToolTest {};

TEST_F(DialogCommandTest, ReportsTheScreenshotAndTheLevelTheDialogLeft) {
  const std::string shot = folder.file("dialog.png");
  std::string out;
  std::string err;
  ASSERT_EQ(run("dialog --sim --test-capture --screenshot " + quoted(shot), &out, &err), 0) << err;
  EXPECT_EQ(out, "screenshot written: " + shot + "\ndialog closed; brightness level 50\n");
  EXPECT_FALSE(QImage(QString::fromStdString(shot), "PNG").isNull());

  const std::string unwritable = folder.file("no-such-folder/dialog.png");
  EXPECT_EQ(run("dialog --sim --screenshot " + quoted(unwritable), &out, &err), 1);
  EXPECT_EQ(out, "");
  EXPECT_NE(err.find("ridgekit: dialog: cannot write the screenshot " + unwritable + "\n"), std::string::npos) << err;
}

}  // namespace
}  // namespace ridgekit::testsupport
