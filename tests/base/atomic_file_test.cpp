/*
 * Tests the AtomicFile contract: data goes to a temporary file beside the target and reaches the
 * target only on commit, and an abandoned file leaves the target and folder as they were. Failing
 * opens or commits must leave no stray files. Further cases cover concurrent writers, targets
 * without a folder part, the longest legal file names, kept permissions and the refusal of
 * read-only targets. Each test works in its own temporary folder provided by the fixture.
 */
#include "base/atomic_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace ridgekit::base {
namespace {

std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

class AtomicFileTest : public ::testing::Test {
 protected:
  testsupport::TempFolder folder;
  // Every test targets the same name inside its own folder, and the entries checks expect it to be
  // the folder's only entry afterwards.
  std::string target = folder.file("settings.txt");
};

TEST_F(AtomicFileTest, CommitReplacesTheTargetAndLeavesNoTemporaryFile) {
  testsupport::writeBytes(target, bytesOf("old"));
  AtomicFile file(target);
  ASSERT_TRUE(file.open());
  EXPECT_EQ(std::filesystem::path(file.temporaryPath()).parent_path(), folder.path()) << "written beside the target";
  std::fputs("new contents", file.stream());
  // Writes stay in the temporary file until commit, so the old bytes are still read here.
  EXPECT_EQ(testsupport::readBytes(target), bytesOf("old")) << "the target is untouched until commit";
  ASSERT_TRUE(file.commit());
  EXPECT_EQ(testsupport::readBytes(target), bytesOf("new contents"));
  // The temporary file is gone after commit: only the target is listed.
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"settings.txt"});
}

TEST_F(AtomicFileTest, AnUncommittedFileIsDiscardedAndTheTargetKept) {
  testsupport::writeBytes(target, bytesOf("old"));
  {
    AtomicFile file(target);
    ASSERT_TRUE(file.open());
    std::fputs("half of it", file.stream());
  }  // abandoned, as after a failed write
  EXPECT_EQ(testsupport::readBytes(target), bytesOf("old"));
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"settings.txt"});
}

TEST_F(AtomicFileTest, TwoWritersOfOneTargetUseDifferentTemporaryFiles) {
  AtomicFile a(target);
  AtomicFile b(target);
  ASSERT_TRUE(a.open());
  ASSERT_TRUE(b.open());
  EXPECT_NE(a.temporaryPath(), b.temporaryPath());
  std::fputs("a", a.stream());
  std::fputs("b", b.stream());
  EXPECT_TRUE(a.commit());
  EXPECT_TRUE(b.commit());
  // Both commits succeed and the later one wins.
  EXPECT_EQ(testsupport::readBytes(target), bytesOf("b"));
}

TEST_F(AtomicFileTest, FailuresLeaveNothingBehind) {
  // Opening in a folder that does not exist fails and yields no stream.
  AtomicFile missingFolder(folder.file("absent/x.txt"));
  EXPECT_FALSE(missingFolder.open());
  EXPECT_EQ(missingFolder.stream(), nullptr);

  // The target becomes a folder, so open still succeeds but the replacing commit must fail,
  // leaving the folder and no temporary file.
  std::filesystem::create_directory(target);  // a folder cannot be replaced by a file
  AtomicFile onFolder(target);
  ASSERT_TRUE(onFolder.open());
  std::fputs("data", onFolder.stream());
  EXPECT_FALSE(onFolder.commit());
  EXPECT_TRUE(std::filesystem::is_directory(target));
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"settings.txt"});
}

TEST_F(AtomicFileTest, ATargetWithoutFolderIsWrittenInTheCurrentFolder) {
  const auto here = std::filesystem::current_path();
  // The current folder is switched to the temporary one and restored afterwards, so the bare name
  // resolves inside it.
  std::filesystem::current_path(folder.path());
  {
    AtomicFile file("plain.txt");
    ASSERT_TRUE(file.open());
    std::fputs("x", file.stream());
    EXPECT_TRUE(file.commit());
  }
  std::filesystem::current_path(here);
  EXPECT_EQ(testsupport::readBytes(folder.file("plain.txt")), bytesOf("x"));
}

// The temporary name does not grow with the target's, so a target name as
// long as the file system allows (255 bytes) is written like any other.
TEST_F(AtomicFileTest, ATargetNameOfTheLongestLegalLengthIsWritten) {
  for (const std::size_t length : {200u, 238u, 255u}) {
    SCOPED_TRACE(length);
    // length - 4 plus ".txt" makes the file name exactly length bytes.
    const std::string name = folder.file(std::string(length - 4, 'n') + ".txt");
    AtomicFile file(name);
    ASSERT_TRUE(file.open());
    // The temporary name stays short whatever the target's length.
    EXPECT_LT(std::filesystem::path(file.temporaryPath()).filename().string().size(), 32u);
    std::fputs("long", file.stream());
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(testsupport::readBytes(name), bytesOf("long"));
  }
}

TEST_F(AtomicFileTest, AReplacedFileKeepsItsPermissions) {
  namespace fs = std::filesystem;
  // The third mode lacks owner_write, so for users bound by it open refuses and the loop moves on.
  for (const fs::perms mode : {fs::perms::owner_read | fs::perms::owner_write,
                               fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                               fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read}) {
    testsupport::writeBytes(target, bytesOf("old"));
    fs::permissions(target, mode);
    AtomicFile file(target);
    if (!file.open()) {
      ASSERT_TRUE(file.refusedReadOnly());  // a user who may not write it: refused, checked below
      continue;
    }
    std::fputs("new", file.stream());
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(testsupport::readBytes(target), bytesOf("new"));
#ifdef _WIN32
    // A Windows file carries only a read-only attribute: that much of the mode is kept.
    const auto writable = [](fs::perms p) { return (p & fs::perms::owner_write) != fs::perms::none; };
    EXPECT_EQ(writable(fs::status(target).permissions()), writable(mode));
#else
    // Elsewhere the whole mode must survive the replacement.
    EXPECT_EQ(fs::status(target).permissions(), mode);
#endif
    // Restored so the next round can overwrite the target and the folder can be removed.
    fs::permissions(target, fs::perms::owner_all);
  }
}

// A read-only target is refused and left as it was, mode included (as cp
// refuses it), instead of being silently replaced by a new writable file.
TEST_F(AtomicFileTest, AReadOnlyTargetIsRefusedAndKept) {
  testsupport::writeBytes(target, bytesOf("kept"));
  namespace fs = std::filesystem;
  fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // Probes whether this user can open a read-only file for writing; if so, the refusal cannot be
  // observed and the test is skipped.
  if (std::FILE* f = std::fopen(target.c_str(), "r+b")) {
    std::fclose(f);
    fs::permissions(target, fs::perms::owner_all);
    GTEST_SKIP() << "this user may write read-only files (root)";
  }
  AtomicFile file(target);
  EXPECT_FALSE(file.open());
  EXPECT_TRUE(file.refusedReadOnly());
  EXPECT_EQ(testsupport::readBytes(target), bytesOf("kept"));
  // The owner-write bit must still be clear: the file was not replaced by a writable one.
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::owner_write, fs::perms::none);
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"settings.txt"});
  fs::permissions(target, fs::perms::owner_all);
}

}  // namespace
}  // namespace ridgekit::base
