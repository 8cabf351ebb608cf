// What a path names, so that readers refuse anything but a regular file
// before opening it: opening a FIFO for reading waits for a writer (for
// ever, when none comes), a directory opens on some systems and then reads
// as an error or as nothing, and a device may never end.
//
// The check and the open that follows are two steps: a path replaced by a
// FIFO between them still blocks the open. Only someone who controls the
// folder at that moment can do that, and they gain no more than a process
// that waits; the folders above base/ that may use the system's calls
// (platform/) open without blocking and check the opened file instead.
#pragma once

#include <string>

namespace ridgekit::base {

enum class FileKind { kRegular, kMissing, kDirectory, kOther };

// Follows symbolic links; kMissing also when the path cannot be examined.
FileKind fileKindOf(const std::string& path);

// True for a regular file and for a path that does not exist (whose open
// then fails as usual); otherwise raises code 7 with the name and what it is
// ("a directory", "not a regular file") and returns false.
bool refuseNonRegularFile(const std::string& path);

}  // namespace ridgekit::base
