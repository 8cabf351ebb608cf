// Private profile files: text files of [section] headers and key=value lines,
// read and written one integer key at a time.
#pragma once

#include <cstdint>
#include <string>

namespace ridgekit::platform {

// The key's value as a decimal integer, or fallback when the file, section or
// key is missing or the value is not a number. Section and key names compare
// without regard to ASCII case.
int32_t readProfileInt(const std::string& path, const std::string& section, const std::string& key, int32_t fallback);

// Sets the key to the decimal value, adding the section and key when missing and
// keeping every other line; the file is replaced as a whole (never half-written).
bool writeProfileInt(const std::string& path, const std::string& section, const std::string& key, int32_t value);

}  // namespace ridgekit::platform
