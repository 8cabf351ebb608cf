// The settings file (a profile file of [section] and key=value lines): both
// keys read, then one written and read back, which must give the value
// written whatever else the file held.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_file.h"
#include "platform/profile_file.h"
#include "reader/settings_file.h"

namespace p = ridgekit::platform;
namespace r = ridgekit::reader;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const std::string path = ridgekit::fuzz::scratchPath(".ini");
  if (!ridgekit::fuzz::writeScratch(path, data, size)) return 0;
  (void)p::readProfileInt(path, r::kSettingsSection, r::kTwoPassKey, 0);
  (void)p::readProfileInt(path, r::kSettingsSection, r::kBrightnessKey, r::kDefaultBrightnessLevel);
  const int32_t value = size > 0 ? static_cast<int32_t>(data[0]) - 64 : 7;
  if (!p::writeProfileInt(path, r::kSettingsSection, r::kBrightnessKey, value)) return 0;
  if (p::readProfileInt(path, r::kSettingsSection, r::kBrightnessKey, value + 1) != value) __builtin_trap();
  return 0;
}
