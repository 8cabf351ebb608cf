#include "base/error_registry.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "ridgekit/errors.h"

namespace ridgekit::base {
namespace {

struct MessageEntry {
  int32_t code;
  const char* text;
};

// Message table, ended by code 999. At most 31 real messages.
constexpr MessageEntry kMessages[] = {
    {kModelFormat, "unsupported model file format: %s"},
    {kOutOfMemory, "out of memory"},
    {kModelContent, "invalid model file content: %s"},
    {kPngLibrary, "PNG error: %s"},
    {kOpenFile, "cannot open file %s"},
    {kReadFile, "cannot read file %s"},
    {kWriteFile, "cannot write file %s"},
    {kFilePosition, "cannot position within model file %s"},
    {kImageExtension, "unknown image file type (expected .bmp or .png): %s"},
    {kImageSignature, "not a valid image file: %s"},
    {kBitDepth, "unsupported bit depth %d (only 8-bit images are supported)"},
    {kColourType, "unsupported PNG colour type %d (only grey and palette are supported)"},
    {kBmpCompressed, "compressed BMP files are not supported: %s"},
    {kBmpPlanes, "BMP file has a plane count other than 1: %s"},
    {kSizeLimit, "image %s is outside the model's size limits (%s)"},
    {kModelSelector, "invalid model selector%s (use 0 for the MLP, 1 for the SVM)"},
    {kNoScoringContext, "scoring is not initialised (call initScoring first)"},
    {kBadArgument, "invalid argument: %s"},
    {kImageTooLarge, "image of %d x %d pixels is larger than the supported 16384 x 16384"},
    {kCipherLength, "cannot encipher a buffer of %d bytes (lengths 1 to 15 are refused)"},
    {kModelMismatch, "the model needs %d features but the feature table has %d"},
    {kNoModel, "no %s is loaded (load a model file that holds one)"},
    {kNoFingerprint, "no fingerprint found in the image (%s)"},
    {999, nullptr},
};
static_assert(sizeof(kMessages) / sizeof(kMessages[0]) <= 32, "message table holds at most 32 entries");

// Fixed five-character prefix and the suffix that ends every formatted text.
constexpr char kPrefix[] = "ERR: ";
constexpr char kSuffix[] = "\n";
// Marks a message cut to fit the buffer.
constexpr char kEllipsis[] = "...";
static_assert(sizeof(kPrefix) - 1 == kErrorPrefixLength);

}  // namespace

// One error whole: its code and the arguments of its template, each list in
// template order.
struct ErrorRecord {
  int32_t code = 0;
  std::vector<std::string> texts;
  std::vector<int32_t> numbers;
};

namespace {

// The record of the innermost ThreadErrorScope on this thread, if any.
thread_local ErrorRecord* scopedRecord = nullptr;

// The pending error; code 0 when none.
ErrorRecord& pending() {
  if (scopedRecord != nullptr) return *scopedRecord;
  static ErrorRecord r;
  return r;
}

// Appends `piece` to out[0..*len) while it fits within `capacity`; returns false once cut.
bool appendBounded(char* out, std::size_t* len, std::size_t capacity, const char* piece, std::size_t pieceLen) {
  const std::size_t room = capacity - *len;
  const std::size_t take = pieceLen < room ? pieceLen : room;
  std::memcpy(out + *len, piece, take);
  *len += take;
  return take == pieceLen;
}

}  // namespace

const char* findErrorTemplate(int32_t code) {
  for (const MessageEntry& e : kMessages) {
    if (e.code == 999) return nullptr;
    if (e.code == code) return e.text;
  }
  return nullptr;
}

int32_t raiseErrorList(int32_t code, const ErrorArg* args, std::size_t count) {
  ErrorRecord& r = pending();
  // The first error wins, whole: a step that fails after an earlier failure
  // (or a caller that raises without testing first) must not replace the
  // error the host will be told about, nor add to its arguments.
  if (r.code != 0 || code == 0) return r.code;
  // The new error is built apart and becomes pending only when complete.
  ErrorRecord raised;
  raised.code = code;
  const char* tmpl = findErrorTemplate(code);
  std::size_t next = 0;
  try {
    for (const char* p = tmpl; p != nullptr && *p != '\0'; ++p) {
      if (*p != '%') continue;
      if (p[1] == 's') {
        const char* text = (next < count && args[next].isText) ? args[next].text : "";
        ++next;
        raised.texts.emplace_back(text);
        ++p;
      } else if (p[1] == 'd') {
        const int32_t number = (next < count && !args[next].isText) ? args[next].number : 0;
        ++next;
        raised.numbers.push_back(number);
        ++p;
      }
      // Any other character after '%' consumes no argument and is examined normally.
    }
  } catch (const std::bad_alloc&) {
    // Out of memory while collecting the arguments: code 3, which takes none.
    raised = ErrorRecord();
    raised.code = kOutOfMemory;
  }
  r = std::move(raised);
  return r.code;
}

int32_t currentError() { return pending().code; }

void clearError() {
  ErrorRecord& r = pending();
  r.texts.clear();
  r.texts.shrink_to_fit();
  r.numbers.clear();
  r.numbers.shrink_to_fit();
  r.code = 0;
}

void formatErrorText(char* buffer) {
  const ErrorRecord& r = pending();
  const std::size_t suffixLen = sizeof(kSuffix) - 1;
  // Room for the body: the buffer less the suffix and the terminator.
  const std::size_t capacity = kErrorTextSize - 1 - suffixLen;
  std::size_t len = 0;
  bool whole = appendBounded(buffer, &len, capacity, kPrefix, sizeof(kPrefix) - 1);
  const char* tmpl = findErrorTemplate(r.code);
  std::size_t nextText = 0;
  std::size_t nextNumber = 0;
  for (const char* p = tmpl; whole && p != nullptr && *p != '\0'; ++p) {
    if (*p == '%' && p[1] != '\0') {
      if (p[1] == 's') {
        const std::string& t = nextText < r.texts.size() ? r.texts[nextText] : std::string();
        ++nextText;
        whole = appendBounded(buffer, &len, capacity, t.c_str(), t.size());
      } else if (p[1] == 'd') {
        const int32_t n = nextNumber < r.numbers.size() ? r.numbers[nextNumber] : 0;
        ++nextNumber;
        char digits[16];
        const int written = std::snprintf(digits, sizeof digits, "%d", static_cast<int>(n));
        whole = appendBounded(buffer, &len, capacity, digits, static_cast<std::size_t>(written));
      }
      ++p;  // '%' with its following character: both stepped over
      continue;
    }
    whole = appendBounded(buffer, &len, capacity, p, 1);
  }
  if (!whole) {
    // The text was cut: end it with a visible mark instead of a half argument.
    const std::size_t markLen = sizeof(kEllipsis) - 1;
    len = (len > markLen ? len : markLen) - markLen;
    std::memcpy(buffer + len, kEllipsis, markLen);
    len += markLen;
  }
  std::memcpy(buffer + len, kSuffix, suffixLen);
  len += suffixLen;
  buffer[len] = '\0';
}

std::string takeErrorMessage() {
  if (currentError() == 0) return {};
  char text[kErrorTextSize];
  formatErrorText(text);
  clearError();
  std::string body(text + kErrorPrefixLength);
  while (!body.empty() && body.back() == '\n') body.pop_back();
  return body;
}

std::string takeErrorMessage(std::string (*shapeText)(const std::string&)) {
  ErrorRecord& r = pending();
  if (r.code == 0) return {};
  std::string body;
  const char* tmpl = findErrorTemplate(r.code);
  std::size_t nextText = 0;
  std::size_t nextNumber = 0;
  for (const char* p = tmpl; p != nullptr && *p != '\0'; ++p) {
    if (*p == '%' && p[1] != '\0') {
      if (p[1] == 's') {
        const std::string& t = nextText < r.texts.size() ? r.texts[nextText] : std::string();
        ++nextText;
        body += shapeText != nullptr ? shapeText(t) : t;
      } else if (p[1] == 'd') {
        body += std::to_string(nextNumber < r.numbers.size() ? r.numbers[nextNumber] : 0);
        ++nextNumber;
      }
      ++p;
      continue;
    }
    body += *p;
  }
  clearError();
  return body;
}

ThreadErrorScope::ThreadErrorScope() : previous_(scopedRecord), own_(std::make_unique<ErrorRecord>()) {
  scopedRecord = own_.get();
}

ThreadErrorScope::~ThreadErrorScope() { scopedRecord = previous_; }

}  // namespace ridgekit::base

using namespace ridgekit::base;

extern "C" {

RIDGEKIT_API int32_t RIDGEKIT_CALL lastErrorCode(void) { return currentError(); }

RIDGEKIT_API int32_t RIDGEKIT_CALL printError(void) {
  const int32_t code = currentError();
  if (code == 0) return 0;
  char text[kErrorTextSize];
  formatErrorText(text);
  std::fputs(text, stderr);
  clearError();
  return code;
}

RIDGEKIT_API int32_t RIDGEKIT_CALL printErrorBody(void) {
  const int32_t code = currentError();
  if (code == 0) return 0;
  char text[kErrorTextSize];
  formatErrorText(text);
  // The body's own format: the message after the prefix, as one line.
  std::fprintf(stderr, "ridgekit: %s", text + kErrorPrefixLength);
  clearError();
  return code;
}

RIDGEKIT_API void RIDGEKIT_CALL takeErrorText(char* buffer) {
  if (buffer == nullptr || currentError() == 0) return;
  formatErrorText(buffer);
  clearError();
}

RIDGEKIT_API const char* RIDGEKIT_CALL errorTemplate(int32_t code) { return findErrorTemplate(code); }

}  // extern "C"
