// The user's documents folder and the machine's common documents folder.
//
// On Windows the defaults are the shell's "Documents" and common "Documents"
// folders. Elsewhere they follow the XDG conventions: the user's documents folder is
// $XDG_DOCUMENTS_DIR, else $HOME/Documents. Linux has no machine-wide
// folder every user may write, so the common documents folder defaults to the
// per-user $XDG_DATA_HOME/ridgekit (else $HOME/.local/share/ridgekit); a host
// that wants a machine-wide cache sets one. Hosts and tests override either.
#pragma once

#include <optional>
#include <string>

namespace ridgekit::platform {

enum class Folder { UserDocuments, CommonDocuments };

// The folder's path without a trailing separator; with create set, the folder
// (and its parents) is created when missing. Empty when no path is known or it
// could not be created.
std::string folderPath(Folder folder, bool create);

// Overrides a folder for the whole process; std::nullopt restores the default.
void setFolderOverride(Folder folder, std::optional<std::string> path);

// The separator between a folder and a file name.
#if defined(_WIN32)
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// A file-name part built from text that comes from outside (such as a reader's
// identifier): letters, digits, '-' and '_' are kept, every other byte becomes '_',
// so the text can never name another folder. Ordinary identifiers stay unchanged.
std::string safeFileNamePart(const std::string& text);

}  // namespace ridgekit::platform
