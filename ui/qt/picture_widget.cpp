#include "ui/qt/picture_widget.h"

#include <QMetaObject>
#include <QPainter>
#include <QResizeEvent>
#include <cstring>

namespace ridgekit::ui::qt {

namespace {
// The picture area before the first frame: a dark slate, so an empty area is plain to see.
constexpr platform::Rgb kEmpty{52, 58, 64};
}  // namespace

PictureWidget::PictureWidget(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  platform::registerWindow(handle(), this);
}

PictureWidget::~PictureWidget() {
  platform::registerWindow(handle(), nullptr);
  // A drawer still inside beginDraw/endDraw finishes before the widget goes.
  std::lock_guard<std::mutex> wait(drawing_);
}

void PictureWidget::setPictureSize(int width, int height) {
  setFixedSize(width, height);
  width_ = width;
  height_ = height;
}

QImage PictureWidget::picture() const {
  std::lock_guard<std::mutex> guard(imageLock_);
  return image_.copy();
}

platform::DrawRect PictureWidget::clientRect() { return {0, 0, width_.load(), height_.load()}; }

platform::RgbSurface* PictureWidget::beginDraw() {
  drawing_.lock();
  const int w = width_.load();
  const int h = height_.load();
  if (surface_.width() != w || surface_.height() != h) surface_.resize(w, h, kEmpty);
  return &surface_;
}

void PictureWidget::changed() {
  QImage image(surface_.width(), surface_.height(), QImage::Format_RGB888);
  for (int y = 0; y < surface_.height(); ++y)
    std::memcpy(image.scanLine(y), surface_.row(y), static_cast<std::size_t>(surface_.width()) * 3);
  {
    std::lock_guard<std::mutex> guard(imageLock_);
    image_ = std::move(image);
  }
  // Repaint on the widget's own thread, whichever thread drew.
  QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
}

void PictureWidget::endDraw() { drawing_.unlock(); }

void PictureWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(kEmpty.red, kEmpty.green, kEmpty.blue));
  std::lock_guard<std::mutex> guard(imageLock_);
  if (!image_.isNull()) painter.drawImage(0, 0, image_);
}

void PictureWidget::resizeEvent(QResizeEvent* event) {
  width_ = event->size().width();
  height_ = event->size().height();
  QWidget::resizeEvent(event);
}

}  // namespace ridgekit::ui::qt
