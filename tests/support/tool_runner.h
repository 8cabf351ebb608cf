// Runs the built `ridgekit` tool as a user would: a fixture that keeps the
// standard output and error of each run apart, and a plain runner that merges them.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace ridgekit::testsupport {

inline std::string toolPath() { return std::string(RIDGEKIT_BINARY_DIR) + "/ridgekit"; }

// Runs `ridgekit ARGS` with the standard error merged into the output it returns; status gets pclose's result.
inline std::string runTool(const std::string& args, int* status) {
  const std::string command = toolPath() + " " + args + " 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  if (pipe == nullptr) return out;
  char chunk[512];
  std::size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
  *status = pclose(pipe);
  return out;
}

// Fixture for command tests: a scratch folder and a runner that returns the exit code.
class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(tool())) GTEST_SKIP() << "the ridgekit tool is not built at " << tool();
  }
  static std::string tool() { return toolPath(); }
  static std::string source(const std::string& name) { return std::string(RIDGEKIT_SOURCE_DIR) + "/" + name; }
  static std::string quoted(const std::string& s) { return "'" + s + "'"; }

  // Exit code of `ridgekit ARGUMENTS` (-1 when it could not run); out and err receive its streams.
  int run(const std::string& arguments, std::string* out = nullptr, std::string* err = nullptr) {
    const std::string o = folder.file("stdout.txt");
    const std::string e = folder.file("stderr.txt");
    const int status = std::system((quoted(tool()) + " " + arguments + " >" + quoted(o) + " 2>" + quoted(e)).c_str());
    if (out != nullptr) *out = text(o);
    if (err != nullptr) *err = text(e);
    return status == -1 ? -1 : (status >> 8) & 0xFF;
  }
  static std::string text(const std::string& file) {
    const auto bytes = readBytes(file);
    return {bytes.begin(), bytes.end()};
  }
  static std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  TempFolder folder;
};

}  // namespace ridgekit::testsupport
