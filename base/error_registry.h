// The scoring face's process-wide last-error registry.
//
// A failing step raises a code with the arguments its message template asks
// for and returns; every caller tests currentError() after each step and stops
// at the first code. The code stays pending until the host reports it, and
// the first error raised is the one reported: while one is pending, a further
// raise changes nothing.
// The registry has no lock: the scoring face is used from one thread at a time,
// except on threads that hold a ThreadErrorScope (below), which keep their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace ridgekit::base {

// Codes raised by the scoring face, model files and image files.
enum ErrorCode : int32_t {
  kNoError = 0,
  kModelFormat = 2,        // text: fixed text or version text
  kOutOfMemory = 3,        // none
  kModelContent = 5,       // text: file name or fixed text
  kPngLibrary = 6,         // text: the PNG library's message
  kOpenFile = 7,           // text: file name
  kReadFile = 9,           // text: file name
  kWriteFile = 10,         // text: file name
  kFilePosition = 11,      // text: file name
  kImageExtension = 12,    // text: file name
  kImageSignature = 14,    // text: fixed text
  kBitDepth = 15,          // number: bit depth
  kColourType = 16,        // number: colour type
  kBmpCompressed = 18,     // text: file name
  kBmpPlanes = 19,         // text: file name
  kSizeLimit = 20,         // text: dimension name; text: bound word
  kModelSelector = 23,     // text: empty text
  kNoScoringContext = 24,  // none
  kBadArgument = 25,       // text: argument name
  // Codes of our own beyond the original table.
  kImageTooLarge = 26,  // number: columns; number: rows
  kCipherLength = 27,   // number: the refused length
  kModelMismatch = 28,  // number: features the model expects; number: features the table has
  kNoModel = 29,        // text: what is missing (size limits, MLP model, SVM scorer)
  kNoFingerprint = 30,  // text: what the image lacks
};

// Size of every formatted message buffer, terminator included.
inline constexpr std::size_t kErrorTextSize = 1024;
// Length of the fixed prefix that printErrorBody leaves out.
inline constexpr std::size_t kErrorPrefixLength = 5;

// One argument of raiseError: a text for each "%s", a number for each "%d".
struct ErrorArg {
  ErrorArg(const char* t) : isText(true), text(t != nullptr ? t : "") {}  // NOLINT(google-explicit-constructor)
  ErrorArg(const std::string& t) : isText(true), text(t.c_str()) {}       // NOLINT(google-explicit-constructor)
  ErrorArg(int32_t n) : isText(false), number(n) {}                       // NOLINT(google-explicit-constructor)
  bool isText;
  const char* text = "";
  int32_t number = 0;
};

int32_t raiseErrorList(int32_t code, const ErrorArg* args, std::size_t count);

// Raises `code` with its template's arguments in template order and returns
// the pending code afterwards: `code`, or 3 when collecting the arguments ran
// out of memory. While an error is pending it is kept whole (code and
// arguments) and its code returned; raising code 0 does nothing.
template <typename... Args>
int32_t raiseError(int32_t code, const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    return raiseErrorList(code, nullptr, 0);
  } else {
    const ErrorArg list[] = {ErrorArg(args)...};
    return raiseErrorList(code, list, sizeof...(Args));
  }
}

int32_t currentError();
void clearError();

// Formats the pending message into `buffer` (kErrorTextSize bytes). Long
// arguments are cut so that the text always fits and stays terminated.
void formatErrorText(char* buffer);

// The template of `code`, or nullptr when the table has none.
const char* findErrorTemplate(int32_t code);

// Formats and clears the pending error; returns the formatted text without
// the prefix and suffix (empty when nothing is pending). For tools and tests.
std::string takeErrorMessage();
// The same, with every text argument (file names, mostly) passed through
// `shapeText` before it is placed: a caller that shows the message shortens
// or escapes names whole instead of cutting the text at its buffer size.
std::string takeErrorMessage(std::string (*shapeText)(const std::string&));

struct ErrorRecord;

// While a scope lives, errors raised, tested, formatted and cleared on its
// thread use a record of the scope's own, and the process-wide record is left
// alone. Worker threads of a batch hold one each, so several images can fail
// at once without touching each other's error or the host's. Scopes nest.
class ThreadErrorScope {
 public:
  ThreadErrorScope();
  ~ThreadErrorScope();
  ThreadErrorScope(const ThreadErrorScope&) = delete;
  ThreadErrorScope& operator=(const ThreadErrorScope&) = delete;

 private:
  ErrorRecord* previous_;
  std::unique_ptr<ErrorRecord> own_;
};

}  // namespace ridgekit::base
