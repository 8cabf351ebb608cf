// Subcommands of the `ridgekit` tool. Each lives in its own file and
// registers itself with a static CommandRegistration.
#pragma once

#include <string>
#include <vector>

namespace ridgekit::tools {

struct Command {
  const char* name;
  const char* summary;                               // one line for the command list
  const char* usage;                                 // full --help text
  int (*run)(const std::vector<std::string>& args);  // args after the command name
};

class CommandRegistration {
 public:
  explicit CommandRegistration(const Command& command);
};

const std::vector<Command>& allCommands();

// Exit status of a batch command (score, features) when some of its images
// failed and the others were done (all failed: 1, like any failure).
inline constexpr int kSomeImagesFailed = 2;

// `message` as one safe line: control characters escaped, overlong parts
// (names) shortened keeping their start and end.
std::string oneLineMessage(const std::string& message);

// Prints "ridgekit: <message>" as one line on stderr (see oneLineMessage) and returns 1.
int fail(const std::string& message);

// Takes the pending scoring-face error as text ("" when none), its names
// escaped and shortened for display.
std::string pendingErrorText();

}  // namespace ridgekit::tools
