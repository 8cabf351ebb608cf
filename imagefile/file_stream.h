// Small helpers around C file streams shared by the image-file readers and writers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

namespace ridgekit::imagefile {

struct FileCloser {
  void operator()(std::FILE* file) const {
    if (file != nullptr) std::fclose(file);  // NOLINT(cert-err33-c): a reader's close result tells nothing
  }
};

// A stream opened for reading, closed when it goes out of scope.
using ReadStream = std::unique_ptr<std::FILE, FileCloser>;

// Opens a regular file for reading. On failure returns null with code 7
// raised: the name alone when the file cannot be opened, with what it is when
// it is a directory, a pipe or a device (which are never opened, so a FIFO
// does not block the reader).
ReadStream openReadStream(const char* name);

// The stream's length in bytes, or -1 when it cannot be taken (for example a
// pipe). Leaves the stream positioned where it was.
int64_t streamSize(std::FILE* file);

}  // namespace ridgekit::imagefile
