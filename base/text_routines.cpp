/*
 * Implements helpers for file names and settings text, plus string routines that make names safe
 * to show or to store. The char* routines work in place on the caller's nul-terminated text and
 * return positions inside it, while the std::string routines build new strings. displayName
 * escapes first and then shortens, so the length limit counts the escapes. stripExtension and
 * isBlankText turn an allocation failure into kOutOfMemory instead of letting it throw.
 */
#include "base/text_routines.h"

#include <cctype>
#include <cstring>
#include <new>

#include "base/error_registry.h"

namespace ridgekit::base {
namespace {

// Casting to unsigned char first keeps bytes above 0x7F, which are negative as char, in the range
// the <cctype> calls accept.
bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
int fold(char c) { return std::tolower(static_cast<unsigned char>(c)); }

char charTextBuffer[2];

}  // namespace

const char* fileNameExtension(const char* text) {
  if (text == nullptr) return nullptr;
  const char* dot = std::strrchr(text, '.');
  // strrchr searches the whole text, directories included: "dir.d/file" gives ".d/file".
  return (dot == nullptr || dot == text) ? nullptr : dot;
}

int compareNoCase(const char* a, const char* b) {
  std::size_t i = 0;
  while (a[i] != '\0' && fold(a[i]) == fold(b[i])) ++i;
  return fold(a[i]) - fold(b[i]);
}

std::optional<std::string> stripExtension(const char* text) {
  try {
    std::string copy(text);
    const std::size_t dot = copy.rfind('.');
    if (dot != std::string::npos && dot != 0) copy.resize(dot);
    return copy;
  } catch (const std::bad_alloc&) {
    raiseError(kOutOfMemory);
    return std::nullopt;
  }
}

const char* baseName(const char* text) {
  const char* after = text;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') after = p + 1;
  }
  return after;
}

const char* skipLeadingSpace(const char* text) {
  while (*text != '\0' && isSpace(*text)) ++text;
  return text;
}

char* trimTrailingSpace(char* text) {
  if (text == nullptr) return nullptr;
  std::size_t n = std::strlen(text);
  while (n > 0 && isSpace(text[n - 1])) --n;
  text[n] = '\0';
  return text;
}

char* trimSpace(char* text) {
  if (text == nullptr) return nullptr;
  // skipLeadingSpace only moves forward within the caller's writable text.
  char* start = text + (skipLeadingSpace(text) - text);
  return trimTrailingSpace(start);
}

int isBlankText(const char* text) {
  if (text == nullptr) return 1;
  try {
    std::string copy(text);
    // Trims a private copy, so the caller's const text is left untouched.
    return *trimSpace(copy.data()) == '\0' ? 1 : 0;
  } catch (const std::bad_alloc&) {
    raiseError(kOutOfMemory);
    return 1;
  }
}

char* stripQuotes(char* text) {
  // A lone quote is empty after the skip, so n is 0 and nothing is cut.
  if (*text == '"') ++text;
  const std::size_t n = std::strlen(text);
  if (n > 0 && text[n - 1] == '"') text[n - 1] = '\0';
  return text;
}

std::size_t appendSlash(char* text) {
  const std::size_t n = std::strlen(text);
  if (n > 0 && text[n - 1] != '/') {
    // Writes at n and n + 1, so the buffer needs strlen + 2 bytes; an empty text gets no slash.
    text[n] = '/';
    text[n + 1] = '\0';
  }
  return n;
}

const char* charToText(char c) {
  charTextBuffer[0] = c;
  charTextBuffer[1] = '\0';
  return charTextBuffer;
}

}  // namespace ridgekit::base

namespace ridgekit::base {
namespace {

bool isContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::string escapeControlCharacters(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // U+0080..U+009F in UTF-8: terminals that honour C1 controls take 0xC2 0x9B as CSI.
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // Both bytes of the pair are consumed: 0xC2 0x9B becomes the text \xc2\x9b.
      const auto next = static_cast<unsigned char>(text[++i]);
      out += "\\xc2\\x";
      out += kHex[next >> 4];
      out += kHex[next & 0xF];
      continue;
    }
    // Printable ASCII and every byte from 0x80 up pass through, so other UTF-8 characters stay
    // whole.
    if (c >= 0x20 && c != 0x7F) {
      out += static_cast<char>(c);
      continue;
    }
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case 0x1B:
        out += "\\e";
        break;
      default:
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  }
  return out;
}

std::string shortenMiddle(const std::string& text, std::size_t limit) {
  constexpr std::size_t kMinimum = 16;
  constexpr char kMark[] = "...";
  if (limit < kMinimum) limit = kMinimum;
  if (text.size() <= limit) return text;
  // Worked: limit 16 on a 20-byte text gives keep 13, head 6 and tail from byte 13, so 6 + 3 + 7 =
  // 16 bytes.
  const std::size_t keep = limit - (sizeof(kMark) - 1);
  std::size_t head = keep / 2;
  std::size_t tail = text.size() - (keep - head);
  // Never split a UTF-8 character: the head ends before a character's first
  // byte, the tail starts at one.
  while (head > 0 && isContinuationByte(static_cast<unsigned char>(text[head]))) --head;
  while (tail < text.size() && isContinuationByte(static_cast<unsigned char>(text[tail]))) ++tail;
  // The boundary moves only shrink the kept parts, so the result never exceeds limit.
  return text.substr(0, head) + kMark + text.substr(tail);
}

std::string displayName(const std::string& text) {
  // Long enough for any ordinary path, short enough to keep a message on one screen line or two.
  constexpr std::size_t kShownNameLimit = 240;
  return shortenMiddle(escapeControlCharacters(text), kShownNameLimit);
}

std::string csvCell(const std::string& text) {
  std::string cell = text;
  // front() != '\0' is needed because strchr would otherwise match the terminator of its character
  // set.
  if (!cell.empty() && cell.front() != '\0' && std::strchr("=+-@\t\r", cell.front()) != nullptr)
    cell.insert(cell.begin(), '\'');
  if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
  std::string quoted = "\"";
  for (const char ch : cell) {
    // Inner quotes are doubled: a"b becomes "a""b".
    if (ch == '"') quoted += '"';
    quoted += ch;
  }
  return quoted + "\"";
}

std::vector<std::string> splitList(const std::string& text, char separator) {
  // Each separator opens a new item, so a trailing separator leaves an empty last item: "a," gives
  // two items.
  std::vector<std::string> items(1);
  for (const char ch : text) {
    if (ch == separator) {
      items.emplace_back();
    } else {
      items.back() += ch;
    }
  }
  return items;
}

}  // namespace ridgekit::base
