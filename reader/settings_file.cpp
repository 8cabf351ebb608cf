#include "reader/settings_file.h"

#include "platform/folders.h"
#include "platform/profile_file.h"

namespace ridgekit::reader {

std::string SettingsFilePath(bool create) {
  const std::string folder = platform::folderPath(platform::Folder::UserDocuments, create);
  if (folder.empty()) return {};
  return folder + platform::kPathSeparator + kSettingsFileName;
}

ReaderSettings ReadSettingsFile() {
  ReaderSettings settings;
  const std::string path = SettingsFilePath(false);
  if (path.empty()) return settings;
  settings.option5 = platform::readProfileInt(path, kSettingsSection, kTwoPassKey, 0) != 0 ? uint8_t{1} : uint8_t{0};
  const int32_t level = platform::readProfileInt(path, kSettingsSection, kBrightnessKey, kDefaultBrightnessLevel);
  // The level indexes the 101-entry exposure table: a hand-edited value out of range is ignored.
  settings.brightnessLevel = level >= 0 && level <= 100 ? level : kDefaultBrightnessLevel;
  return settings;
}

bool WriteSettingsFile(const ReaderSettings& settings) {
  const std::string path = SettingsFilePath(true);
  if (path.empty()) return false;
  // Each write replaces the whole file through a temporary one, never leaving it half-written.
  const bool a = platform::writeProfileInt(path, kSettingsSection, kTwoPassKey, settings.option5 != 0 ? 1 : 0);
  const bool b = platform::writeProfileInt(path, kSettingsSection, kBrightnessKey, settings.brightnessLevel);
  return a && b;
}

}  // namespace ridgekit::reader
