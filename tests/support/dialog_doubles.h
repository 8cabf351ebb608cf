// Test doubles around the capture dialog: a reader that records the dialog's
// calls and can be told to answer otherwise, a toolkit host with a picture
// window in memory, and message boxes that answer as told.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/drawing.h"
#include "platform/rgb_surface.h"
#include "ui/capture_dialog.h"
#include "ui/dialog_device.h"

namespace ridgekit::testsupport {

// One call the dialog made: the operation's position and its integer argument
// (for parameters: the id, and the value written for settings).
struct DialogCall {
  int32_t position;
  int64_t a;
  int64_t b;
  bool operator==(const DialogCall&) const = default;
};

inline void PrintTo(const DialogCall& c, std::ostream* os) {
  *os << "(position " << c.position << ": " << c.a << ", " << c.b << ")";
}

// Forwards to a real reader (or answers alone when there is none), records every
// call, and lets a test replace answers.
class RecordingDevice final : public ui::DialogDevice {
 public:
  explicit RecordingDevice(ui::DialogDevice* inner = nullptr) : inner_(inner) {}

  std::vector<DialogCall> calls;
  std::optional<int32_t> levelStatus;               // SetLevel answers this
  std::optional<int32_t> captureStatus;             // CaptureImage answers this (after the real capture)
  std::map<uint32_t, std::vector<uint8_t>> params;  // parameters read as these bytes, with status 0
  std::function<void(uint8_t* frame, int32_t level)> frameAtLevel;  // fills the frame instead of the reader
  std::vector<uint8_t> lastFrame;
  int32_t level = 50;
  ReaderProperties properties{957, 0, 300, 400, 0, 50, 0, 0, 0, 64};

  std::vector<int64_t> levelsSet() const {
    std::vector<int64_t> out;
    for (const DialogCall& c : calls)
      if (c.position == 8) out.push_back(c.a);
    return out;
  }

  int32_t CaptureImage(uint8_t* buffer) override {
    calls.push_back({2, 0, 0});
    int32_t status = 0;
    if (frameAtLevel) {
      frameAtLevel(buffer, level);
    } else if (inner_ != nullptr) {
      status = inner_->CaptureImage(buffer);
    }
    if (captureStatus) status = *captureStatus;
    lastFrame.assign(buffer, buffer + size());
    return status;
  }
  int32_t GetProperties(ReaderProperties* out) override {
    calls.push_back({4, 0, 0});
    if (inner_ != nullptr) return inner_->GetProperties(out);
    *out = properties;
    out->brightnessLevel = level;
    return 0;
  }
  int32_t SetLevel(int32_t value) override {
    calls.push_back({8, value, 0});
    if (levelStatus) return *levelStatus;
    level = value;
    return inner_ != nullptr ? inner_->SetLevel(value) : 0;
  }
  int32_t SetValue16(int32_t value) override {
    calls.push_back({9, value, 0});
    return inner_ != nullptr ? inner_->SetValue16(value) : 61;
  }
  int32_t SetSensorActive(int32_t on) override {
    calls.push_back({11, on, 0});
    return inner_ != nullptr ? inner_->SetSensorActive(on) : 0;
  }
  int32_t SetGain(int32_t gain) override {
    calls.push_back({13, gain, 0});
    return inner_ != nullptr ? inner_->SetGain(gain) : 0;
  }
  int32_t DeviceParameter(uint32_t id, void* value) override {
    int64_t written = 0;
    if (id == ReaderParamSetOption5) written = *static_cast<uint8_t*>(value);
    if (id == ReaderParamSetSensitivity) std::memcpy(&written, value, 4);
    calls.push_back({36, id, written});
    if (const auto it = params.find(id); it != params.end()) {
      std::memcpy(value, it->second.data(), it->second.size());
      return 0;
    }
    return inner_ != nullptr ? inner_->DeviceParameter(id, value) : 3;
  }

  static std::vector<uint8_t> bytesOf(double v) {
    std::vector<uint8_t> b(8);
    std::memcpy(b.data(), &v, 8);
    return b;
  }
  static std::vector<uint8_t> bytesOf(int32_t v) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
  }

 private:
  std::size_t size() const { return 300u * 400u; }
  ui::DialogDevice* inner_;
};

// The toolkit's side: a picture window drawn in memory, and a record of what happened.
class MemoryDialogHost final : public ui::DialogHost, public platform::WindowHost {
 public:
  MemoryDialogHost() { platform::registerWindow(this, this); }
  ~MemoryDialogHost() override { platform::registerWindow(this, nullptr); }
  MemoryDialogHost(const MemoryDialogHost&) = delete;
  MemoryDialogHost& operator=(const MemoryDialogHost&) = delete;

  void controlChanged(int32_t id) override { ++changes[id]; }
  platform::WindowHandle pictureWindow() override { return this; }
  void processPendingMessages() override { ++pumps; }
  void endDialog(int32_t r) override { results.push_back(r); }

  platform::DrawRect clientRect() override { return {0, 0, picture.width(), picture.height()}; }
  platform::RgbSurface* beginDraw() override { return &picture; }
  void changed() override { ++draws; }
  void endDraw() override {}

  platform::RgbSurface picture{152, 202, platform::Rgb{0, 0, 255}};  // blue: nothing drawn yet
  std::map<int32_t, int> changes;
  int pumps = 0;
  int draws = 0;
  std::vector<int32_t> results;
};

class AnsweringBoxes final : public ui::MessageBoxes {
 public:
  bool answer = false;
  std::vector<std::string> questions;
  std::vector<std::string> messages;
  bool askYesNo(const std::string& text, const std::string&) override {
    questions.push_back(text);
    return answer;
  }
  void showMessage(const std::string& text, const std::string&) override { messages.push_back(text); }
};

}  // namespace ridgekit::testsupport
