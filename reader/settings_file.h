// The per-user settings file of the reader face: the brightness level and the
// two-pass capture flag, kept between opens.
#pragma once

#include <cstdint>
#include <string>

namespace ridgekit::reader {

// In the user's documents folder.
inline constexpr const char* kSettingsFileName = "ridgekit-reader.ini";
inline constexpr const char* kSettingsSection = "Reader";
inline constexpr const char* kBrightnessKey = "BrightnessLevel";
inline constexpr const char* kTwoPassKey = "TwoPassCapture";
inline constexpr int32_t kDefaultBrightnessLevel = 50;

struct ReaderSettings {
  int32_t brightnessLevel = kDefaultBrightnessLevel;
  uint8_t option5 = 0;
};

// The file's path; empty when the user's documents folder is unknown (create: make the folder).
std::string SettingsFilePath(bool create);
// Missing keys, and a level outside 0..100, read as the defaults.
ReaderSettings ReadSettingsFile();
// Replaces the file as a whole; false when it could not be written.
bool WriteSettingsFile(const ReaderSettings& settings);

}  // namespace ridgekit::reader
