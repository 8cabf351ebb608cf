// The reader side's log: its configuration syntax, the line it writes, and that a
// statement that is off neither writes nor evaluates its arguments.
#include "base/log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace ridgekit::base {
namespace {

// Restores the configuration and the stream after each test: the log is process-wide.
class LogTest : public ::testing::Test {
 protected:
  // The empty configuration turns every category off, and the null stream detaches any file a test
  // set.
  void TearDown() override {
    setLogConfiguration("");
    setLogStream(nullptr);
  }
};

TEST_F(LogTest, TheConfigurationSyntax) {
  using C = LogCategory;
  using L = LogLevel;
  struct Case {
    const char* setting;
    bool ok;
    L transport, reader, detect;  // the most detailed level each category writes
  };
  // A bare level applies to every category, while a bare category gets Debug. "all" and "*" name
  // every category, and later entries override earlier ones. Empty items are skipped. An unknown
  // level or category fails the call, yet the valid entries are still applied.
  const Case cases[] = {
      {"", true, L::Off, L::Off, L::Off},
      {"transport:debug,reader:info", true, L::Debug, L::Info, L::Off},
      {"debug", true, L::Debug, L::Debug, L::Debug},
      {"detect", true, L::Off, L::Off, L::Debug},  // a bare category: its debug level
      {"all:warn, reader:trace", true, L::Warn, L::Trace, L::Warn},
      {"*:error,transport:off", true, L::Off, L::Error, L::Error},
      {"reader:loud", false, L::Off, L::Off, L::Off},
      {"camera:info,reader:info", false, L::Off, L::Info, L::Off},  // the good entries still count
      {"transport:debug,,", true, L::Debug, L::Off, L::Off},
  };
  // Levels run from Error up to Trace, so a level is on when it is no more detailed than the
  // category's setting: reader:info enables Error, Warn and Info.
  const L levels[] = {L::Error, L::Warn, L::Info, L::Debug, L::Trace};
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(setLogConfiguration(c.setting, &error), c.ok) << c.setting;
    // The error text is filled exactly when the call fails.
    EXPECT_EQ(error.empty(), c.ok) << c.setting << ": " << error;
    const std::pair<C, L> expected[] = {{C::Transport, c.transport}, {C::Reader, c.reader}, {C::Detect, c.detect}};
    for (const auto& [category, most] : expected) {
      for (L level : levels) {
        EXPECT_EQ(logEnabled(category, level), level <= most)
            << c.setting << ": category " << static_cast<int>(category) << " level " << static_cast<int>(level);
      }
    }
  }
  std::string error;
  // The message quotes the level word that was rejected.
  setLogConfiguration("reader:loud", &error);
  EXPECT_EQ(error, "unknown level \"loud\"");
}

TEST_F(LogTest, OneLinePerEventWithTimeCategoryLevelAndThread) {
  testsupport::TempFolder folder;
  const std::string path = folder.file("log.txt");
  std::FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  setLogStream(file);
  // Reader goes up to Info and Transport up to Trace; Detect stays off.
  ASSERT_TRUE(setLogConfiguration("reader:info,transport:trace"));
  RIDGEKIT_LOG(Reader, Info, "opened index %d", 3);
  // Debug is more detailed than reader's Info, so this line is not written.
  RIDGEKIT_LOG(Reader, Debug, "not written");
  RIDGEKIT_LOG(Transport, Trace, "request 0x%02x", 0x22u);
  RIDGEKIT_LOG(Detect, Error, "not written either");
  setLogStream(nullptr);
  std::fclose(file);

  const auto bytes = testsupport::readBytes(path);
  const std::string text(bytes.begin(), bytes.end());
  // Each line: "ridgekit SECONDS.MMM CATEGORY LEVEL tTHREAD: MESSAGE"; kept as "CATEGORY LEVEL: MESSAGE".
  const auto digits = [](const std::string& s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)); });
  };
  std::vector<std::string> seen;
  std::istringstream lines(text);
  for (std::string one; std::getline(lines, one);) {
    if (!one.empty() && one.back() == '\r') one.pop_back();  // a text stream on Windows
    std::istringstream words(one);
    std::string tool, time, category, level, thread;
    words >> tool >> time >> category >> level >> thread;
    EXPECT_EQ(tool, "ridgekit") << one;
    const std::size_t dot = time.find('.');
    ASSERT_NE(dot, std::string::npos) << one;
    // The time field is digits, a dot and exactly three digits; size minus the dot's index is 4
    // because it counts the dot as well.
    EXPECT_TRUE(digits(time.substr(0, dot)) && time.size() - dot == 4 && digits(time.substr(dot + 1))) << one;
    ASSERT_GE(thread.size(), 3u) << one;
    // The thread field is "t", at least one digit and ":", hence a size of at least 3.
    EXPECT_TRUE(thread.front() == 't' && thread.back() == ':' && digits(thread.substr(1, thread.size() - 2))) << one;
    std::string message;
    // The rest of the line keeps its leading space, which gives the expected ": " in each kept
    // line.
    std::getline(words, message);
    seen.push_back(category + " " + level + ":" + message);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"reader info: opened index 3", "transport trace: request 0x22"}));
}

TEST_F(LogTest, AStatementThatIsOffDoesNotEvaluateItsArguments) {
  int evaluated = 0;
  const auto count = [&] { return ++evaluated; };
  setLogConfiguration("transport:info");
  // Transport is on only up to Info, so this Debug statement is off; count() would raise evaluated
  // if its arguments ran.
  RIDGEKIT_LOG(Transport, Debug, "%d", count());
  // Detect is off at every level.
  RIDGEKIT_LOG(Detect, Error, "%d", count());
  EXPECT_EQ(evaluated, 0);
}

}  // namespace
}  // namespace ridgekit::base
