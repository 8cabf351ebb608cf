// Drives the capture dialog without a user, for scripts and screenshots: once
// the dialog is on the screen, presses Test capture and saves a picture of it.
// Plain C++, so that a command can ask for it without seeing the toolkit.
#pragma once

#include <functional>
#include <string>

namespace ridgekit::ui::qt {

struct DialogAutomation {
  // Press Test capture as soon as the dialog is up.
  bool testCapture = false;
  // Save a picture of the dialog as this PNG file, then press Cancel ("" for none).
  std::string screenshot;
};

// Runs `show`, which shows the capture dialog and returns when it is closed,
// while `automation` watches for the dialog to become visible and acts on it
// (nothing is watched when it asks for nothing). True when the screenshot was
// saved; false when none was asked for, the dialog never came up, or the file
// could not be written. Needs the application (ensureApplication).
bool runWithAutomation(const DialogAutomation& automation, const std::function<void()>& show);

}  // namespace ridgekit::ui::qt
