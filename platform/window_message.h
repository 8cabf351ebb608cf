// Posting a message to a host window. A host may install a message sink that
// receives every posted message (it should queue it and return at once: posting
// never waits for the window). Without a sink, Windows posts to the window's
// queue; Linux has no window system of ours and drops the message.
#pragma once

#include <cstdint>

namespace ridgekit::platform {

using WindowHandle = void*;
using MessageSink = void (*)(void* sinkData, WindowHandle window, uint32_t message, uintptr_t first, uintptr_t second);

// Installs the sink (nullptr: none, the system's posting).
void setMessageSink(MessageSink sink, void* sinkData);
// False when the window is empty, or there is no sink and the system post failed.
bool postWindowMessage(WindowHandle window, uint32_t message, uintptr_t first, uintptr_t second);

}  // namespace ridgekit::platform
