// What the tool's windows need from the Qt front, available in every build: a
// build without the front answers that it has none.
#pragma once

#include <cstdint>
#include <string>

#include "ridgekit/reader.h"

namespace ridgekit::tools {

// False when this build has no user interface (no Qt 6 front).
bool haveUserInterface();
// The line a command prints when it needs windows this build does not have.
std::string noUserInterfaceText();
// Why windows cannot be shown now ("" when they can): no user interface in
// this build, or no display to show them on. When none is found the toolkit
// is started here, so a display that is named but cannot be reached ends the
// command now with one line (exit 1), before it asks for a finger.
std::string userInterfaceProblem();

// Runs the capture loop with a live preview window of the reader's image size;
// the loop's status. Needs haveUserInterface().
int32_t captureLoopWithPreview(ReaderHandle* h, uint8_t* buffer, uint32_t timeLimitMs, int32_t threshold, int32_t width,
                               int32_t height);

}  // namespace ridgekit::tools
