// `--model-key FILE`, shared by the commands that read or write model files.
#pragma once

#include <optional>
#include <string>

namespace ridgekit::tools {

// With a key file given, reads it and makes its pair the current model key.
// False with a one-line reason (never quoting the key) in `error`.
bool applyModelKeyOption(const std::optional<std::string>& keyFile, const std::string& command, std::string& error);

inline constexpr char kModelKeyHelp[] =
    "  --model-key FILE  read and write model files under the key pair in FILE\n"
    "                    (64 hex digits of key, then 32 of check value; '#' lines\n"
    "                    ignored) instead of the library's built-in pair\n";

}  // namespace ridgekit::tools
