/*
 * Answers whether this build can show windows and why it cannot right now, and runs the capture
 * loop with or without a preview window, the branch being fixed at build time by RIDGEKIT_HAVE_QT.
 */
#include "tools/ui_front.h"

#if defined(RIDGEKIT_HAVE_QT)
#include "ui/qt/qt_front.h"
#endif

namespace ridgekit::tools {

bool haveUserInterface() {
#if defined(RIDGEKIT_HAVE_QT)
  return true;
#else
  return false;
#endif
}

std::string noUserInterfaceText() {
  return "this build of ridgekit has no user interface: it was built without Qt 6 (install qt6-base-dev and "
         "configure again)";
}

std::string userInterfaceProblem() {
  if (!haveUserInterface()) return noUserInterfaceText();
#if defined(RIDGEKIT_HAVE_QT)
  std::string problem = ui::qt::displayProblem();
  // The Qt application is created only when no display problem was found.
  if (problem.empty()) ui::qt::ensureApplication();
  return problem;
#else
  return {};
#endif
}

int32_t captureLoopWithPreview(ReaderHandle* h, uint8_t* buffer, uint32_t timeLimitMs, int32_t threshold, int32_t width,
                               int32_t height) {
#if defined(RIDGEKIT_HAVE_QT)
  return ui::qt::runWithPreviewWindow("ridgekit capture", width, height, [&](void* window) {
    return h->ops->CaptureLoopToWindow(h, buffer, timeLimitMs, window, threshold);
  });
#else
  (void)width;
  (void)height;
  // Without Qt the loop runs with a null window, so width and height go unused.
  return h->ops->CaptureLoopToWindow(h, buffer, timeLimitMs, nullptr, threshold);
#endif
}

}  // namespace ridgekit::tools
