#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string run(const std::string& args, int* status) {
  const std::string command = std::string(RIDGEKIT_BINARY_DIR) + "/ridgekit " + args + " 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  if (pipe == nullptr) return out;
  char chunk[512];
  std::size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
  *status = pclose(pipe);
  return out;
}

std::size_t countOf(const std::string& text, const std::string& word) {
  std::size_t count = 0;
  for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++count;
  return count;
}

TEST(ReadersCommand, ListsTheSimulatedReaders) {
  int status = -1;
  const std::string out = run("readers --sim 3", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(countOf(out, "RKSIM"), 3u) << out;
  EXPECT_NE(out.find("0xD1F7 0x2220"), std::string::npos) << out;
}

TEST(ReadersCommand, ListsTheReadersOfASimulatedFramework) {
  int status = -1;
  const std::string out = run("readers --sim-framework 2 --sim 3", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("through the biometric framework"), std::string::npos) << out;
  EXPECT_EQ(countOf(out, "RKSIM"), 2u) << "the driver's readers are not looked at\n" << out;
  EXPECT_NE(out.find("0xD1F7 0x2220"), std::string::npos) << out;
}

TEST(ReadersCommand, AFrameworkWithoutReadersLeavesTheDriversReaders) {
  int status = -1;
  const std::string out = run("readers --sim-framework 0 --sim 1", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("through the driver"), std::string::npos) << out;
  EXPECT_EQ(countOf(out, "RKSIM"), 1u) << out;
}

TEST(ReadersCommand, RejectsABadCountWithOneLine) {
  int status = -1;
  const std::string out = run("readers --sim 11", &status);
  EXPECT_NE(status, 0);
  EXPECT_EQ(countOf(out, "\n"), 1u) << out;
  EXPECT_NE(out.find("--sim"), std::string::npos);
}

}  // namespace
