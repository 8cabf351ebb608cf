// The Qt front on Qt's offscreen platform: the dialog shows the model's controls
// and a captured fingerprint in its picture area, the device's show-dialog
// operation opens it, and the preview window shows a capture loop's frames.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <cmath>
#include <memory>
#include <string>

#include "platform/drawing.h"
#include "tests/support/dialog_doubles.h"
#include "tests/support/family_device_fixture.h"
#include "ui/frame_preview.h"
#include "ui/qt/qt_capture_dialog.h"
#include "ui/qt/qt_front.h"

namespace ridgekit::testsupport {
namespace {

namespace id = ui::control;

class QtDialogTest : public FamilyDeviceFixture {
 protected:
  // The application must exist once before any widget of the suite is built.
  static void SetUpTestSuite() { ui::qt::ensureApplication(); }
  // Removes the presenter installDialogPresenter may have installed, so it does not reach later
  // tests.
  ~QtDialogTest() override { ui::qt::removeDialogPresenter(); }

  // Attaches reader 0 with finger 1 on its sensor and places the finger after the open; nullptr
  // when the open fails.
  ReaderHandle* openWithFinger() {
    bay.attach(0);
    bay.sensorAt(0)->setFinger(1, sim::Placement{});
    if (open(0) == nullptr) return nullptr;
    bay.at(0)->placeFinger();
    return lastHandle;
  }
  // Reads the device's current settings into a zeroed struct.
  ReaderProperties properties() {
    ReaderProperties p{};
    lastHandle->ops->GetProperties(lastHandle, &p);
    return p;
  }
};

template <typename W>
W* widget(const ui::qt::QtCaptureDialog& d, int32_t control) {
  // Yields nullptr when the control's widget is not a W.
  return dynamic_cast<W*>(d.widgetOf(control));
}

// The frame as the picture area must show it: stretched onto the client area less the margin.
platform::RgbSurface expectedPicture(const std::vector<uint8_t>& frame) {
  ui::FramePreview preview;
  // 300 x 400 is the frame size, so the picture is built the way the dialog builds it from the
  // recorded frame.
  preview.Setup(300, 400);
  preview.SetFrame(frame.data());
  platform::RgbSurface surface(ui::qt::kPictureWidth, ui::qt::kPictureHeight);
  platform::DrawingContext context = platform::createSurfaceContext(&surface);
  // The surface is the full picture size, but only its top-left (w - 2) x (h - 2) is drawn; the
  // comparison loop reads only that part.
  const platform::DrawRect rect{0, 0, ui::qt::kPictureWidth - 2, ui::qt::kPictureHeight - 2};
  preview.DrawToContext(context, &rect);
  platform::deleteSurfaceContext(context);
  return surface;
}

TEST_F(QtDialogTest, TheDialogShowsACapturedFingerprintInItsPictureArea) {
  ReaderHandle* h = openWithFinger();
  ASSERT_NE(h, nullptr);
  ui::HandleDialogDevice device(h);
  RecordingDevice recording(&device);
  AnsweringBoxes boxes;
  ui::CaptureDialog model;
  model.device = &recording;
  ui::qt::QtCaptureDialog dialog(model, nullptr, &boxes);
  dialog.show();
  // Lets the show take effect before the widgets' state is read.
  QApplication::processEvents();

  // The model's state is on the screen.
  EXPECT_TRUE(widget<QSlider>(dialog, id::kLevelSlider)->isEnabled());
  // Of the three sliders only the level is enabled.
  EXPECT_FALSE(widget<QSlider>(dialog, id::kContrastSlider)->isEnabled());
  EXPECT_FALSE(widget<QSlider>(dialog, id::kSensitivitySlider)->isEnabled());
  EXPECT_EQ(widget<QSlider>(dialog, id::kLevelSlider)->value(), 50);
  EXPECT_EQ(widget<QSlider>(dialog, id::kLevelSlider)->pageStep(), 10);
  EXPECT_EQ(widget<QLabel>(dialog, id::kLevelText)->text(), "50");

  // The user moves the level slider: the number follows, and the test capture applies it.
  widget<QSlider>(dialog, id::kLevelSlider)->setValue(55);
  EXPECT_EQ(widget<QLabel>(dialog, id::kLevelText)->text(), "55");
  widget<QPushButton>(dialog, id::kTestCapture)->click();
  QApplication::processEvents();
  EXPECT_EQ(properties().brightnessLevel, 55);
  EXPECT_EQ(widget<QLabel>(dialog, id::kStatus)->text().toStdString(), model.control(id::kStatus).text);
  // rfind at position 0 succeeds only when the status text begins with "Captured".
  EXPECT_EQ(model.control(id::kStatus).text.rfind("Captured", 0), 0u) << model.control(id::kStatus).text;
  EXPECT_TRUE(boxes.messages.empty());

  const QImage shot = dialog.grab().toImage().convertToFormat(QImage::Format_RGB888);
  ASSERT_FALSE(shot.isNull());
  // The save's result is not checked; the comparison below uses the grabbed image directly.
  shot.save(QString::fromStdString(std::string(RIDGEKIT_BINARY_DIR) + "/capture-dialog.png"));

  // The picture area of the screenshot is the captured frame, stretched, and not blank.
  const QPoint origin = dialog.pictureArea()->mapTo(&dialog, QPoint(0, 0));
  const platform::RgbSurface expected = expectedPicture(recording.lastFrame);
  double difference = 0.0;
  double sum = 0.0;
  double squares = 0.0;
  int count = 0;
  for (int y = 0; y < ui::qt::kPictureHeight - 2; ++y) {
    for (int x = 0; x < ui::qt::kPictureWidth - 2; ++x) {
      const int shown = qRed(shot.pixel(origin.x() + x, origin.y() + y));
      difference += std::abs(shown - expected.pixel(x, y).red);
      sum += shown;
      squares += static_cast<double>(shown) * shown;
      ++count;
    }
  }
  const double mean = sum / count;
  // A mean absolute difference under one grey level per pixel.
  EXPECT_LT(difference / count, 1.0);
  // The standard deviation, from the mean of squares less the squared mean, must exceed 10 grey
  // levels.
  EXPECT_GT(std::sqrt(squares / count - mean * mean), 10.0) << "the picture area is blank";

  widget<QPushButton>(dialog, id::kCancel)->click();
  EXPECT_EQ(model.result(), ui::kDialogCancel);
  EXPECT_FALSE(dialog.isVisible());
  // Cancel restores 50 although the test capture had applied 55.
  EXPECT_EQ(properties().brightnessLevel, 50);
}

TEST_F(QtDialogTest, TheDevicesShowDialogOperationOpensTheQtDialog) {
  ReaderHandle* h = openWithFinger();
  ASSERT_NE(h, nullptr);
  ui::qt::installDialogPresenter();
  QWidget window;
  int notAWidget = 0;
  const struct {
    const char* name;
    void* parent;
    QWidget* expectedParent;
    int32_t level;
  } cases[] = {{"no parent", nullptr, nullptr, 70},
               {"a widget of the application", &window, &window, 60},
               {"a pointer that is no widget", &notAWidget, nullptr, 65}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Once the modal dialog is up: note its parent, move the level and press OK.
    int seen = 0;
    // Starts at &window, so the no-parent case proves the dialog really had nullptr as parent.
    QWidget* parent = &window;
    // ShowCaptureDialog blocks in the modal dialog's loop; the timer fires within that loop, every
    // 10 ms, until it finds the visible dialog.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* d = dynamic_cast<ui::qt::QtCaptureDialog*>(w);
        if (d == nullptr || !d->isVisible()) continue;
        ++seen;
        // Stopped at once, so seen stays at 1.
        poll.stop();
        parent = d->parentWidget();
        widget<QSlider>(*d, id::kLevelSlider)->setValue(c.level);
        widget<QPushButton>(*d, id::kOk)->click();
        return;
      }
    });
    poll.start(10);
    EXPECT_EQ(h->ops->ShowCaptureDialog(h, c.parent), ReaderStatusOk);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(parent, c.expectedParent);
    EXPECT_EQ(properties().brightnessLevel, c.level);
  }
}

int32_t RIDGEKIT_CALL takeFirst(void* clock, void*) {
  // The user data must be a platform::SimulatedClock; returning 1 takes the first frame.
  static_cast<platform::SimulatedClock*>(clock)->advance(100);
  return 1;
}

TEST_F(QtDialogTest, ThePreviewWindowShowsTheCaptureLoopsFrame) {
  ReaderHandle* h = openWithFinger();
  ASSERT_NE(h, nullptr);
  h->ops->SetCallback(h, ReaderCallbackProgress, takeFirst, &clock);
  std::vector<uint8_t> buffer(300 * 400);
  QImage picture;
  // The preview window is 150 x 200, half the frame each way; its last picture is stored in
  // picture.
  const int32_t status = ui::qt::runWithPreviewWindow(
      "preview", 150, 200,
      [&](void* window) { return h->ops->CaptureLoopToWindow(h, buffer.data(), 5000, window, 50); }, &picture);
  EXPECT_EQ(status, ReaderStatusOk);
  ASSERT_EQ(picture.width(), 150);
  ASSERT_EQ(picture.height(), 200);
  // Halved: the rounded mean of a 2 x 2 block of the captured image.
  const int sum = buffer[100 * 300 + 60] + buffer[100 * 300 + 61] + buffer[101 * 300 + 60] + buffer[101 * 300 + 61];
  // Picture (30, 50) covers frame columns 60-61 of rows 100-101.
  EXPECT_EQ(qRed(picture.pixel(30, 50)), (sum + 2) / 4);
}

}  // namespace
}  // namespace ridgekit::testsupport
