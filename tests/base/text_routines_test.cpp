/*
 * Checks path and text helpers and the routines that prepare names from the file system for
 * output. They find extensions and base names, compare without regard to case, trim spaces and
 * quotes in place, and escape, shorten and CSV-quote names before they reach terminals, tables or
 * spreadsheets. The in-place routines write into the caller's buffer and return a pointer into it,
 * so each case works on its own std::string copy. splitList keeps empty items.
 */
#include "base/text_routines.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/error_registry.h"

namespace ridgekit::base {
namespace {

TEST(TextRoutinesTest, FileNameExtension) {
  struct Case {
    const char* name;
    int position;  // -1: none
  };
  // The extension pointer marks the last dot. A name whose only dot comes first has none, and a
  // trailing dot gives an empty extension at that dot.
  const Case cases[] = {
      {"scan.BMP", 4}, {"dir.v2/scan.png", 11}, {"a.b.c", 3}, {"scan", -1}, {".png", -1}, {"", -1}, {"x.", 1},
  };
  for (const Case& c : cases) {
    const char* ext = fileNameExtension(c.name);
    EXPECT_EQ(ext == nullptr ? -1 : static_cast<int>(ext - c.name), c.position) << c.name;
  }
  // The returned extension includes its dot, so it compares directly against ".bmp".
  EXPECT_EQ(compareNoCase(fileNameExtension("scan.BMP"), ".bmp"), 0);
}

TEST(TextRoutinesTest, CompareNoCase) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  const Case cases[] = {
      {".PNG", ".png", 0}, {"abc", "ABD", -1}, {"abd", "ABC", 1}, {"ab", "abc", -1}, {"abc", "ab", 1}, {"", "", 0},
  };
  for (const Case& c : cases) {
    const int r = compareNoCase(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
  // The result is the difference of the first unequal characters once case is folded, here 'c'
  // minus 'd', which is -1.
  EXPECT_EQ(compareNoCase("abc", "ABD"), 'c' - 'd');
}

TEST(TextRoutinesTest, StripExtensionAndBaseName) {
  EXPECT_EQ(stripExtension("scan.v1.bmp").value(), "scan.v1");
  // A name whose only dot comes first is returned whole.
  EXPECT_EQ(stripExtension(".profile").value(), ".profile");
  EXPECT_EQ(stripExtension("noext").value(), "noext");
  // Backslashes and forward slashes both separate components, mixed in any order.
  EXPECT_STREQ(baseName("C:\\data\\x/scan.png"), "scan.png");
  EXPECT_STREQ(baseName("a/b\\scan.png"), "scan.png");
  EXPECT_STREQ(baseName("scan.png"), "scan.png");
  // A trailing separator leaves an empty base name.
  EXPECT_STREQ(baseName("dir/"), "");
}

TEST(TextRoutinesTest, SpaceRoutines) {
  struct Case {
    const char* in;
    const char* trimmedEnd;
    const char* trimmed;
    int blank;
  };
  const Case cases[] = {
      {"   ", "", "", 1},
      {"", "", "", 1},
      {" \t a b \n", " \t a b", "a b", 0},
      {"x", "x", "x", 0},
  };
  for (const Case& c : cases) {
    // Trimming writes terminators into the buffer, so each routine gets a fresh copy of the input.
    std::string a = c.in;
    EXPECT_STREQ(trimTrailingSpace(a.data()), c.trimmedEnd) << '"' << c.in << '"';
    std::string b = c.in;
    EXPECT_STREQ(trimSpace(b.data()), c.trimmed);
    EXPECT_EQ(isBlankText(c.in), c.blank);
  }
  // A null pointer comes back as null from trimTrailingSpace and counts as blank for isBlankText.
  EXPECT_EQ(trimTrailingSpace(nullptr), nullptr);
  EXPECT_EQ(isBlankText(nullptr), 1);
  EXPECT_STREQ(skipLeadingSpace("  \tx "), "x ");
}

TEST(TextRoutinesTest, StripQuotes) {
  struct Case {
    const char* in;
    const char* out;
  };
  // A lone quote at either end is removed even without its partner.
  const Case cases[] = {
      {"\"a b\"", "a b"}, {"\"a", "a"}, {"a\"", "a"}, {"\"", ""}, {"\"\"", ""}, {"plain", "plain"},
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    EXPECT_STREQ(stripQuotes(s.data()), c.out) << c.in;
  }
}

TEST(TextRoutinesTest, AppendSlashAndCharToText) {
  char buf[8] = "dir";
  // appendSlash returns the length before appending. It adds nothing when the text already ends in
  // "/" or is empty.
  EXPECT_EQ(appendSlash(buf), 3u);
  EXPECT_STREQ(buf, "dir/");
  EXPECT_EQ(appendSlash(buf), 4u);
  EXPECT_STREQ(buf, "dir/");
  char empty[2] = "";
  EXPECT_EQ(appendSlash(empty), 0u);
  EXPECT_STREQ(empty, "");
  EXPECT_STREQ(charToText('q'), "q");
  // Each call hands back the same buffer, so its text lasts only until the next call.
  EXPECT_EQ(charToText('r'), charToText('s')) << "one shared buffer";
  // None of these helpers raised an error.
  EXPECT_EQ(currentError(), 0);
}

// Names from the file system reach terminals and tab-separated tables: no
// byte of them may split a line, forge a column or start an escape sequence.
TEST(TextRoutinesTest, EscapeControlCharacters) {
  // Control bytes become \t, \n, \r or \e; others become \xNN, including DEL and both bytes of the
  // two-byte control U+009B. Printable UTF-8 and backslashes pass through unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"plain/name.png", "plain/name.png"},
      {"a\tb.png", "a\\tb.png"},
      {"a\nforged\t999\tlive", "a\\nforged\\t999\\tlive"},
      {"x\r.png", "x\\r.png"},
      {"\x1b[31mred", "\\e[31mred"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"del\x7f", "del\\x7f"},
      {"csi\xc2\x9b"
       "2J",
       "csi\\xc2\\x9b2J"},                                   // U+009B, the C1 CSI
      {"caf\xc3\xa9 \xc2\xa0ok", "caf\xc3\xa9 \xc2\xa0ok"},  // printable UTF-8 passes
      {"C:\\scans\\a.bmp", "C:\\scans\\a.bmp"},              // Windows paths unchanged
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(escapeControlCharacters(in), out) << in;
}

TEST(TextRoutinesTest, ShortenMiddleKeepsStartAndEndOnCharacterBoundaries) {
  EXPECT_EQ(shortenMiddle("short.png", 40), "short.png");
  const std::string longName = "/start/" + std::string(10000, 'a') + "/end.png";
  const std::string shown = shortenMiddle(longName, 100);
  // When a cut is needed the result is exactly the limit, and the 7 leading bytes, the "..." and
  // the 8 trailing bytes all survive.
  EXPECT_EQ(shown.size(), 100u);
  EXPECT_EQ(shown.substr(0, 7), "/start/");
  EXPECT_EQ(shown.substr(shown.size() - 8), "/end.png");
  EXPECT_NE(shown.find("..."), std::string::npos);
  // Two-byte characters all along: the cut never leaves half of one.
  std::string accents;
  for (int i = 0; i < 200; ++i) accents += "\xc3\xa9";
  // 400 bytes of two-byte characters cut to at most 51: the marker sits at an even offset and the
  // tail has an even length, so no character is split.
  const std::string cut = shortenMiddle(accents, 51);
  EXPECT_LE(cut.size(), 51u);
  const std::size_t mark = cut.find("...");
  ASSERT_NE(mark, std::string::npos);
  EXPECT_EQ(mark % 2, 0u);
  EXPECT_EQ((cut.size() - mark - 3) % 2, 0u);
  // The byte after the marker is the lead byte 0xC3, never a continuation byte.
  EXPECT_EQ(static_cast<unsigned char>(cut[mark + 3]), 0xC3);
  // displayName does both: escaped first, then at most 240 bytes.
  EXPECT_LE(displayName(std::string(5000, '\n')).size(), 240u);
}

// Cells a spreadsheet would run as formulas get a leading quote; separators are quoted.
TEST(TextRoutinesTest, CsvCellNeutralisesFormulasAndQuotesSeparators) {
  // A leading =, +, -, @ or tab gets a single quote in front. A comma, double quote or newline
  // wraps the cell in double quotes with inner quotes doubled, and this wrapping goes around the
  // added quote. An = in the middle changes nothing.
  const std::pair<std::string, std::string> cases[] = {
      {"scan.png", "scan.png"},
      {"=cmd|' /C calc'!A0.png", "'=cmd|' /C calc'!A0.png"},
      {"+1.png", "'+1.png"},
      {"-2.png", "'-2.png"},
      {"@SUM(A1).png", "'@SUM(A1).png"},
      {"\tx.png", "'\tx.png"},
      {"a,b.png", "\"a,b.png\""},
      {"=a,b.png", "\"'=a,b.png\""},
      {"say \"hi\".png", "\"say \"\"hi\"\".png\""},
      {"line\nbreak.png", "\"line\nbreak.png\""},
      {"mid=dle.png", "mid=dle.png"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(csvCell(in), out) << in;
}

// Option lists keep empty items, so "a,,b" can be refused by name rather than read as "a,b".
TEST(TextRoutinesTest, SplitListKeepsEveryItemEmptyOnesIncluded) {
  // An empty string gives one empty item, and a leading or trailing comma gives an empty item at
  // that end.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"", {""}}, {"reader", {"reader"}}, {"a,b,c", {"a", "b", "c"}}, {"a,,b", {"a", "", "b"}}, {",a,", {"", "a", ""}},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(splitList(in), out) << in;
}

}  // namespace
}  // namespace ridgekit::base
