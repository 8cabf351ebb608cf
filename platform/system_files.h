// The operating system's file steps under the all-or-nothing write of
// platform/files.h. One implementation per platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace ridgekit::platform {

// The running process's identifier (part of temporary file names).
uint32_t currentProcessId();
// Creates path, which must not exist yet, writes the size bytes and flushes them
// to the disk; false on any failure, with a file it created removed again.
bool writeNewFileDurably(const std::string& path, const void* data, std::size_t size);
// Opens path for reading (binary) when it is a regular file; null when it
// cannot be opened or is anything else (a directory, a FIFO, a device). The
// open itself never waits: a FIFO without a writer is refused, not waited on.
std::FILE* openRegularFileForReading(const std::string& path);
// Moves from over to, replacing to in one step.
bool replaceFile(const std::string& from, const std::string& to);

}  // namespace ridgekit::platform
