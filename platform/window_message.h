// Posting a message to a host window. This platform has no window system of
// ours, so the host supplies a message sink that receives every posted message
// (it should queue it and return at once: posting never waits for the window).
#pragma once

#include <cstdint>

namespace ridgekit::platform {

using WindowHandle = void*;
using MessageSink = void (*)(void* sinkData, WindowHandle window, uint32_t message, uintptr_t first, uintptr_t second);

// Installs the sink (nullptr: none); messages posted without a sink are dropped.
void setMessageSink(MessageSink sink, void* sinkData);
// False when no sink is installed or the window is empty.
bool postWindowMessage(WindowHandle window, uint32_t message, uintptr_t first, uintptr_t second);

}  // namespace ridgekit::platform
