// Small text routines for file names and settings text. Positions are
// pointers into the caller's text; "none" is nullptr. White space and case
// folding are those of the C library (<cctype>).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace ridgekit::base {

// Position of the last "." in `text`, or nullptr when there is none or the
// last "." is the first character (".png" has no extension).
const char* fileNameExtension(const char* text);

// 0 when `a` and `b` are equal without regard to letter case; otherwise the
// difference of the first pair of differing case-folded characters.
int compareNoCase(const char* a, const char* b);

// A copy of `text` cut at its last "." unless that "." is the first
// character; nullopt with code 3 raised when memory runs out.
std::optional<std::string> stripExtension(const char* text);

// The position just after the last "\" or "/", or `text` itself.
const char* baseName(const char* text);

// The position of the first character that is not white space.
const char* skipLeadingSpace(const char* text);

// Cuts all trailing white space in place and returns `text` (nullptr stays nullptr).
char* trimTrailingSpace(char* text);

// skipLeadingSpace, then trimTrailingSpace on the result.
char* trimSpace(char* text);

// 1 when `text` is absent, empty or only white space, 0 otherwise; raises
// code 3 and gives 1 when memory runs out.
int isBlankText(const char* text);

// Skips one leading double quote and, when the rest is not empty and ends in
// one, cuts that trailing double quote in place. Returns the position after
// the leading quote (or `text`).
char* stripQuotes(char* text);

// Appends "/" in place to a non-empty text that does not end in "/". The
// caller provides room for one more character. Returns the former length.
std::size_t appendSlash(char* text);

// `c` as a one-character text in a process-wide buffer, valid until the next call.
const char* charToText(char c);

}  // namespace ridgekit::base

namespace ridgekit::base {

// A text made safe to show on one line of a terminal or a tab-separated
// table: control characters (below 0x20, DEL, and the C1 controls as UTF-8)
// become escapes such as \t, \n, \r, \e and \xHH, so a name cannot split a
// line, forge a table row or send escape sequences. Other bytes, backslashes
// included (Windows paths), pass unchanged.
std::string escapeControlCharacters(const std::string& text);

// `text` shortened to at most `limit` bytes by keeping its start and its end
// with "..." between (both cut on UTF-8 character boundaries); texts within
// the limit are returned whole. A limit below 16 counts as 16.
std::string shortenMiddle(const std::string& text, std::size_t limit);

// How a file name is shown in a message: escaped, then shortened to 240 bytes.
std::string displayName(const std::string& text);

// A CSV cell for a spreadsheet: a text starting with "=", "+", "-", "@",
// TAB or CR gets a leading "'" so it is not run as a formula, and the cell is
// quoted (doubling inner quotes) when it holds a comma, a quote or a line break.
std::string csvCell(const std::string& text);

// The items of a list written "a,b,c" (an option's value), in order; empty
// items are kept, so "" is one empty item and "a,,b" three.
std::vector<std::string> splitList(const std::string& text, char separator = ',');

}  // namespace ridgekit::base
