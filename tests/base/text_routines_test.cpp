#include "base/text_routines.h"

#include <gtest/gtest.h>

#include <string>

#include "base/error_registry.h"

namespace ridgekit::base {
namespace {

TEST(TextRoutinesTest, FileNameExtension) {
  struct Case {
    const char* name;
    int position;  // -1: none
  };
  const Case cases[] = {
      {"scan.BMP", 4}, {"dir.v2/scan.png", 11}, {"a.b.c", 3}, {"scan", -1}, {".png", -1}, {"", -1}, {"x.", 1},
  };
  for (const Case& c : cases) {
    const char* ext = fileNameExtension(c.name);
    EXPECT_EQ(ext == nullptr ? -1 : static_cast<int>(ext - c.name), c.position) << c.name;
  }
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
  EXPECT_EQ(compareNoCase("abc", "ABD"), 'c' - 'd');
}

TEST(TextRoutinesTest, StripExtensionAndBaseName) {
  EXPECT_EQ(stripExtension("scan.v1.bmp").value(), "scan.v1");
  EXPECT_EQ(stripExtension(".profile").value(), ".profile");
  EXPECT_EQ(stripExtension("noext").value(), "noext");
  EXPECT_STREQ(baseName("C:\\data\\x/scan.png"), "scan.png");
  EXPECT_STREQ(baseName("a/b\\scan.png"), "scan.png");
  EXPECT_STREQ(baseName("scan.png"), "scan.png");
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
    std::string a = c.in;
    EXPECT_STREQ(trimTrailingSpace(a.data()), c.trimmedEnd) << '"' << c.in << '"';
    std::string b = c.in;
    EXPECT_STREQ(trimSpace(b.data()), c.trimmed);
    EXPECT_EQ(isBlankText(c.in), c.blank);
  }
  EXPECT_EQ(trimTrailingSpace(nullptr), nullptr);
  EXPECT_EQ(isBlankText(nullptr), 1);
  EXPECT_STREQ(skipLeadingSpace("  \tx "), "x ");
}

TEST(TextRoutinesTest, StripQuotes) {
  struct Case {
    const char* in;
    const char* out;
  };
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
  EXPECT_EQ(appendSlash(buf), 3u);
  EXPECT_STREQ(buf, "dir/");
  EXPECT_EQ(appendSlash(buf), 4u);
  EXPECT_STREQ(buf, "dir/");
  char empty[2] = "";
  EXPECT_EQ(appendSlash(empty), 0u);
  EXPECT_STREQ(empty, "");
  EXPECT_STREQ(charToText('q'), "q");
  EXPECT_EQ(charToText('r'), charToText('s')) << "one shared buffer";
  EXPECT_EQ(currentError(), 0);
}

}  // namespace
}  // namespace ridgekit::base
