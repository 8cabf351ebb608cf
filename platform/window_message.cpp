/*
 * Routes each posted message to the installed sink or, when none is installed, to the system post;
 * the mutex guards the sink and its data pointer as one pair.
 */
#include "platform/window_message.h"

#include <mutex>

#include "platform/system_window.h"

namespace ridgekit::platform {
namespace {
std::mutex gMutex;
MessageSink gSink = nullptr;
void* gSinkData = nullptr;
}  // namespace

void setMessageSink(MessageSink sink, void* sinkData) {
  std::lock_guard lock(gMutex);
  gSink = sink;
  gSinkData = sinkData;
}

bool postWindowMessage(WindowHandle window, uint32_t message, uintptr_t first, uintptr_t second) {
  MessageSink sink = nullptr;
  void* data = nullptr;
  {
    std::lock_guard lock(gMutex);
    sink = gSink;
    data = gSinkData;
  }
  if (window == nullptr) return false;
  if (sink == nullptr) return systemPostMessage(window, message, first, second);
  // The sink is called after the lock is dropped, so a sink may call setMessageSink itself without
  // deadlocking on the non-recursive mutex.
  sink(data, window, message, first, second);
  return true;
}

}  // namespace ridgekit::platform
