/*
 * Runs the readers command against a simulated driver and a simulated biometric framework,
 * counting occurrences of the RKSIM marker to tell how many readers were listed and which path
 * listed them. ScopedEnvironment sets RIDGEKIT_LOG only for the runs inside its scope, so that the
 * log tests can check default silence, a single category at info level, and the warning printed
 * for an unknown level.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/tool_runner.h"

namespace {

using ridgekit::testsupport::runTool;

std::size_t countOf(const std::string& text, const std::string& word) {
  std::size_t count = 0;
  // The search resumes one character after each match, so overlapping matches count: "aa" occurs
  // twice in "aaa".
  for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++count;
  return count;
}

TEST(ReadersCommand, ListsTheSimulatedReaders) {
  int status = -1;
  const std::string out = runTool("readers --sim 3", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(countOf(out, "RKSIM"), 3u) << out;
  // The listing shows the reader's vendor and product pair in upper-case hex.
  EXPECT_NE(out.find("0xD1F7 0x2220"), std::string::npos) << out;
}

TEST(ReadersCommand, ListsTheReadersOfASimulatedFramework) {
  int status = -1;
  const std::string out = runTool("readers --sim-framework 2 --sim 3", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("through the biometric framework"), std::string::npos) << out;
  // When the framework offers readers, only its two are listed, and the driver's three are never
  // counted.
  EXPECT_EQ(countOf(out, "RKSIM"), 2u) << "the driver's readers are not looked at\n" << out;
  EXPECT_NE(out.find("0xD1F7 0x2220"), std::string::npos) << out;
}

TEST(ReadersCommand, AFrameworkWithoutReadersLeavesTheDriversReaders) {
  int status = -1;
  const std::string out = runTool("readers --sim-framework 0 --sim 1", &status);
  EXPECT_EQ(status, 0) << out;
  // A framework with no readers leads to a listing made through the driver instead.
  EXPECT_NE(out.find("through the driver"), std::string::npos) << out;
  EXPECT_EQ(countOf(out, "RKSIM"), 1u) << out;
}

// Sets an environment variable for the tools this test starts, and removes it again.
class ScopedEnvironment {
 public:
  // The constructor sets the variable and the destructor removes it; copying is deleted so that
  // removal happens exactly once.
  ScopedEnvironment(const char* name, const char* value) : name_(name) { set(value); }
  ~ScopedEnvironment() { set(nullptr); }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  void set(const char* value) {
#if defined(_WIN32)
    // On Windows, _putenv_s with an empty value removes the variable.
    _putenv_s(name_.c_str(), value != nullptr ? value : "");
#else
    if (value != nullptr) {
      // The overwrite flag of 1 replaces any value already set.
      setenv(name_.c_str(), value, 1);
    } else {
      unsetenv(name_.c_str());
    }
#endif
  }
  std::string name_;
};

TEST(ReadersCommand, TheLogIsSilentUnlessAskedAndThenTracesTheTransport) {
  int status = -1;
  std::string out = runTool("readers --sim 1", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out.find("ridgekit "), std::string::npos) << "no log line by default\n" << out;
  {
    // The scope closes right after the run, so the variable is gone before the next run starts.
    const ScopedEnvironment log("RIDGEKIT_LOG", "transport:info");
    out = runTool("readers --sim 1", &status);
  }
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("transport info t1: open "), std::string::npos) << out;
  // The log writes the same pair in lower-case hex.
  EXPECT_NE(out.find("vendor 0xd1f7 product 0x2220"), std::string::npos) << out;
  // Only the transport category was asked for, so no reader lines may appear.
  EXPECT_EQ(out.find(" reader "), std::string::npos) << "only the transport asked for\n" << out;
  {
    const ScopedEnvironment log("RIDGEKIT_LOG", "transport:chatty");
    out = runTool("readers --sim 1", &status);
  }
  EXPECT_EQ(status, 0) << out;
  // An unknown level is reported exactly once and otherwise ignored, and the run still exits 0.
  EXPECT_EQ(countOf(out, "RIDGEKIT_LOG: unknown level \"chatty\" (ignored)"), 1u) << out;
}

TEST(ReadersCommand, RejectsABadCountWithOneLine) {
  int status = -1;
  // A count of 11 is refused with one line of output that names --sim.
  const std::string out = runTool("readers --sim 11", &status);
  EXPECT_NE(status, 0);
  EXPECT_EQ(countOf(out, "\n"), 1u) << out;
  EXPECT_NE(out.find("--sim"), std::string::npos);
}

}  // namespace
