// A widget that is a drawing window for the platform's drawing services: it is
// registered under its own address as a window handle, frames are drawn into
// its in-memory surface (from any thread), and it paints the last picture.
#pragma once

#include <QImage>
#include <QWidget>
#include <atomic>
#include <mutex>

#include "platform/drawing.h"

namespace ridgekit::ui::qt {

class PictureWidget final : public QWidget, public platform::WindowHost {
 public:
  explicit PictureWidget(QWidget* parent = nullptr);
  ~PictureWidget() override;
  PictureWidget(const PictureWidget&) = delete;
  PictureWidget& operator=(const PictureWidget&) = delete;

  platform::WindowHandle handle() { return static_cast<platform::WindowHost*>(this); }
  // Fixes the widget's size (the client area frames are stretched onto).
  void setPictureSize(int width, int height);
  // The last picture drawn (a copy).
  QImage picture() const;

  platform::DrawRect clientRect() override;
  platform::RgbSurface* beginDraw() override;
  void changed() override;
  void endDraw() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::atomic<int> width_{0};
  std::atomic<int> height_{0};
  std::mutex drawing_;  // held from beginDraw to endDraw
  platform::RgbSurface surface_{0, 0};
  mutable std::mutex imageLock_;
  QImage image_;
};

}  // namespace ridgekit::ui::qt
