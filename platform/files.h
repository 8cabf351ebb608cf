// Whole-file reads and all-or-nothing file writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ridgekit::platform {

// The whole content of a file, or nothing when it cannot be opened or read.
std::optional<std::vector<uint8_t>> readWholeFile(const std::string& path);

// Writes size bytes to a temporary file beside path and renames it over path,
// so readers see either the old or the new content, never a half-written file.
bool writeFileAtomically(const std::string& path, const void* data, std::size_t size);

}  // namespace ridgekit::platform
