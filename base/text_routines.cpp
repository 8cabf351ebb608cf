#include "base/text_routines.h"

#include <cctype>
#include <cstring>
#include <new>

#include "base/error_registry.h"

namespace ridgekit::base {
namespace {

bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
int fold(char c) { return std::tolower(static_cast<unsigned char>(c)); }

char charTextBuffer[2];

}  // namespace

const char* fileNameExtension(const char* text) {
  if (text == nullptr) return nullptr;
  const char* dot = std::strrchr(text, '.');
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
    return *trimSpace(copy.data()) == '\0' ? 1 : 0;
  } catch (const std::bad_alloc&) {
    raiseError(kOutOfMemory);
    return 1;
  }
}

char* stripQuotes(char* text) {
  if (*text == '"') ++text;
  const std::size_t n = std::strlen(text);
  if (n > 0 && text[n - 1] == '"') text[n - 1] = '\0';
  return text;
}

std::size_t appendSlash(char* text) {
  const std::size_t n = std::strlen(text);
  if (n > 0 && text[n - 1] != '/') {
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
