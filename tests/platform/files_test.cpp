/*
 * Tests the platform layer's host helpers: file-name sanitising, document-folder lookup with
 * per-folder overrides, atomic whole-file writes and reads, an INI-style integer profile store,
 * file-backed named mutexes, forwarding of window messages to a host-registered sink, and the OS
 * version query. Folder overrides, the mutex folder and the message sink are process-wide, so each
 * test that sets one resets it before it ends; otherwise later tests in the same binary would see
 * it.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/folders.h"
#include "platform/named_mutex.h"
#include "platform/os_version.h"
#include "platform/profile_file.h"
#include "platform/window_message.h"
#include "tests/support/temp_folder.h"

namespace ridgekit::platform {
namespace {

using testsupport::TempFolder;

// Reads raw bytes so tests can compare exact content, line endings included; a missing file makes
// an empty iterator range and so an empty string.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Letters, digits, '-' and '_' pass through and every other byte becomes one '_': "../../x" has
// six such bytes and gives six underscores then x, and the two-byte UTF-8 sequence gives two, so
// the mapping works per byte, not per character.
TEST(SafeFileNamePart, KeepsOrdinaryIdentifiersAndNeutralisesEverythingElse) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"RKSIM0000000001", "RKSIM0000000001"},
      {"ab-cd_EF09", "ab-cd_EF09"},
      {"../../x", "______x"},
      {"/etc/passwd", "_etc_passwd"},
      {"a b\\c:d", "a_b_c_d"},
      {"\xC3\xA9", "__"},
      {"", ""},
  };
  // The input is streamed into the failure message so a failing case names itself.
  for (const auto& c : cases) EXPECT_EQ(safeFileNamePart(c.in), c.out) << c.in;
}

TEST(Folders, OverridesAreCreatedWhenMissingAndRestoredAfterwards) {
  TempFolder tmp;
  const std::string target = tmp.file("a/b/common");
  // The override carries a trailing slash, yet the next line expects it back without one; asking
  // with false must not create the folder, asking with true creates the whole missing chain
  // a/b/common.
  setFolderOverride(Folder::CommonDocuments, target + "/");
  EXPECT_EQ(folderPath(Folder::CommonDocuments, false), target);
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_EQ(folderPath(Folder::CommonDocuments, true), target);
  EXPECT_TRUE(std::filesystem::is_directory(target));
  // Clearing the override brings back the system folder.
  setFolderOverride(Folder::CommonDocuments, std::nullopt);
  EXPECT_NE(folderPath(Folder::CommonDocuments, false), target);
}

TEST(Folders, WithoutOverridesTheSystemsDocumentsFoldersAreUsed) {
#if !defined(_WIN32)
  // The Linux defaults come from the environment.
  const char* home = std::getenv("HOME");
  // Skips rather than fails when HOME is unset or relative, since the non-Windows defaults come
  // from it and could not be absolute.
  if (home == nullptr || home[0] != '/') GTEST_SKIP() << "no HOME";
#endif
  // Clears any overrides other tests may have left, so the system defaults are what get checked.
  setFolderOverride(Folder::UserDocuments, std::nullopt);
  setFolderOverride(Folder::CommonDocuments, std::nullopt);
  const std::string user = folderPath(Folder::UserDocuments, false);
  const std::string common = folderPath(Folder::CommonDocuments, false);
  EXPECT_TRUE(std::filesystem::path(user).is_absolute()) << user;
  EXPECT_TRUE(std::filesystem::path(common).is_absolute()) << common;
  EXPECT_NE(user, common);
  // Neither default may end in a separator of either style, as the override test expects of
  // overridden paths.
  for (const std::string& path : {user, common}) {
    ASSERT_FALSE(path.empty());
    EXPECT_NE(path.back(), '/') << path;
    EXPECT_NE(path.back(), '\\') << path;
  }
}

TEST(Folders, AFolderThatCannotBeCreatedGivesAnEmptyPath) {
  TempFolder tmp;
  // A regular file named plainfile makes plainfile/sub impossible to create, so the create request
  // must give an empty string rather than a path that does not exist.
  std::ofstream(tmp.file("plainfile")) << "x";
  setFolderOverride(Folder::UserDocuments, tmp.file("plainfile/sub"));
  EXPECT_EQ(folderPath(Folder::UserDocuments, true), "");
  setFolderOverride(Folder::UserDocuments, std::nullopt);
}

TEST(Files, AtomicWriteReplacesTheWholeFileAndLeavesNoTemporaryBehind) {
  TempFolder tmp;
  const std::string path = tmp.file("data.bin");
  // 13 is the length of "first content"; the shorter second write must leave exactly "2nd", so no
  // tail of the old content survives.
  ASSERT_TRUE(writeFileAtomically(path, "first content", 13));
  ASSERT_TRUE(writeFileAtomically(path, "2nd", 3));
  EXPECT_EQ(slurp(path), "2nd");
  const auto read = readWholeFile(path);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->size(), 3u);
  // Exactly one entry remains in the folder, so no temporary file from the replace is left.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()), {}), 1);
  EXPECT_FALSE(readWholeFile(tmp.file("missing")).has_value());
  // A write into a missing folder fails instead of creating the folders.
  EXPECT_FALSE(writeFileAtomically(tmp.file("no/such/folder/f"), "x", 1));
}

TEST(ProfileFile, ReadsDefaultsWritesKeysAndKeepsTheRest) {
  TempFolder tmp;
  const std::string path = tmp.file("settings.ini");
  // A missing file reads as the given default.
  EXPECT_EQ(readProfileInt(path, "Reader", "Level", 50), 50);
  ASSERT_TRUE(writeProfileInt(path, "Reader", "Level", 70));
  ASSERT_TRUE(writeProfileInt(path, "Reader", "Option", 1));
  ASSERT_TRUE(writeProfileInt(path, "Other", "Level", -3));
  // Since names match without case this updates Reader/Level instead of adding a section, and the
  // file keeps the first spelling.
  ASSERT_TRUE(writeProfileInt(path, "reader", "level", 80));  // names compare without case
  EXPECT_EQ(readProfileInt(path, "Reader", "Level", 0), 80);
  EXPECT_EQ(readProfileInt(path, "Reader", "Option", 0), 1);
  EXPECT_EQ(readProfileInt(path, "Other", "Level", 0), -3);
  EXPECT_EQ(readProfileInt(path, "Reader", "Missing", 9), 9);
  // Sections appear in order of creation, new keys at the end of their section, as name=value with
  // no spaces.
  EXPECT_EQ(slurp(path), "[Reader]\nLevel=80\nOption=1\n[Other]\nLevel=-3\n");
}

TEST(ProfileFile, KeepsForeignLinesAndFallsBackOnNonNumbers) {
  TempFolder tmp;
  const std::string path = tmp.file("s.ini");
  std::ofstream(path) << "; comment\n[A]\nx = abc\ny= +12 \n\n[B]\nz=1\n";
  // "abc" is not a number, so the default comes back; spaces around '=' and the value and a
  // leading '+' are accepted, giving 12.
  EXPECT_EQ(readProfileInt(path, "A", "x", 7), 7);
  EXPECT_EQ(readProfileInt(path, "A", "y", 0), 12);
  ASSERT_TRUE(writeProfileInt(path, "A", "w", 5));
  // The new key goes after the section's last key and before the blank line; the comment, the
  // unparsable value and the other lines' spacing are kept byte for byte.
  EXPECT_EQ(slurp(path), "; comment\n[A]\nx = abc\ny= +12 \nw=5\n\n[B]\nz=1\n");
}

TEST(NamedMutex, ExcludesASecondHolderOfTheSameNameUntilReleased) {
  TempFolder tmp;
  // Lock files go under this temporary folder; reset at the end because the setting is
  // process-wide.
  setNamedMutexFolder(tmp.file("locks"));
  NamedMutex a("reader0");
  NamedMutex b("reader0");
  NamedMutex other("reader1");
  ASSERT_TRUE(a.valid() && b.valid() && other.valid());
  EXPECT_EQ(a.lock(0), MutexWait::Acquired);
  // A second object with the same name cannot lock while a holds it, even with a wait; a different
  // name is independent.
  EXPECT_EQ(b.lock(30), MutexWait::TimedOut);
  EXPECT_EQ(other.lock(0), MutexWait::Acquired);
  a.unlock();
  EXPECT_EQ(b.lock(30), MutexWait::Acquired);
  b.unlock();
  other.unlock();
  // A name cannot steer the lock file out of its folder.
  NamedMutex escape("../../escaped");
  EXPECT_TRUE(escape.valid());
  EXPECT_FALSE(std::filesystem::exists(tmp.file("escaped.lock")));
  setNamedMutexFolder(std::nullopt);
}

// Holds the last delivery; each delivery overwrites all fields, so count is the only way to see
// how many arrived.
struct Posted {
  void* window = nullptr;
  uint32_t message = 0;
  uintptr_t first = 0;
  uintptr_t second = 0;
  int count = 0;
};

TEST(WindowMessage, GoesToTheHostSinkAndIsDroppedWithoutOne) {
  Posted seen;
  int window = 0;
  // No sink is registered yet, so the post fails.
  EXPECT_FALSE(postWindowMessage(&window, 0x8100, 1, 2));
  setMessageSink(
      [](void* data, WindowHandle w, uint32_t m, uintptr_t a, uintptr_t b) {
        auto* p = static_cast<Posted*>(data);
        *p = Posted{w, m, a, b, p->count + 1};
      },
      &seen);
  EXPECT_TRUE(postWindowMessage(&window, 0x8100, 1, 0x1234));
  // A null window is refused even with a sink, so count stays 1.
  EXPECT_FALSE(postWindowMessage(nullptr, 0x8100, 1, 2));
  // Unregistered before the checks because the sink points at the stack-local seen.
  setMessageSink(nullptr, nullptr);
  EXPECT_EQ(seen.count, 1);
  EXPECT_EQ(seen.window, &window);
  EXPECT_EQ(seen.message, 0x8100u);
  EXPECT_EQ(seen.first, 1u);
  EXPECT_EQ(seen.second, 0x1234u);
}

TEST(OsVersion, ReportsAVersion) {
  OsVersion v;
  ASSERT_TRUE(queryOsVersion(&v));
  EXPECT_GT(v.major, 0u);
  // A null output pointer is refused.
  EXPECT_FALSE(queryOsVersion(nullptr));
}

}  // namespace
}  // namespace ridgekit::platform
