// Entry of the `ridgekit` command: dispatches to the registered subcommands.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "base/error_registry.h"
#include "platform/dynamic_library.h"
#include "scoring/bundled_model.h"
#include "tools/command.h"

namespace ridgekit::tools {
namespace {

// A function-local static, so the vector exists before any CommandRegistration constructor in
// another file adds to it, whatever the static initialization order.
std::vector<Command>& registry() {
  static std::vector<Command> commands;
  return commands;
}

void printOverview(std::FILE* out) {
  std::fprintf(out,
               "usage: ridgekit COMMAND [ARGS...]\n"
               "Fingerprint reader access and fingerprint image scoring.\n\ncommands:\n");
  for (const Command& c : allCommands()) std::fprintf(out, "  %-10s %s\n", c.name, c.summary);
  std::fprintf(out, "\nRun 'ridgekit COMMAND --help' for the options of a command.\n");
}

}  // namespace

// Inserts before the first name not sorting below the new one, keeping the list sorted for the
// overview; a duplicate name lands before the existing one, which lookup then finds first.
CommandRegistration::CommandRegistration(const Command& command) {
  auto& commands = registry();
  auto at = commands.begin();
  while (at != commands.end() && std::string(at->name) < command.name) ++at;
  commands.insert(at, command);
}

const std::vector<Command>& allCommands() { return registry(); }

int fail(const std::string& message) {
  std::fprintf(stderr, "ridgekit: %s\n", message.c_str());
  return 1;
}

// Takes the pending error message, so it is cleared once read.
std::string pendingErrorText() { return base::takeErrorMessage(); }

}  // namespace ridgekit::tools

int main(int argc, char** argv) {
  using namespace ridgekit::tools;
  // Installed, the command takes its models from its own tree's data folder.
  ridgekit::scoring::useInstalledTreeOf(ridgekit::platform::thisModuleFile());
  if (argc < 2) {
    printOverview(stderr);
    return 1;
  }
  const std::string name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    printOverview(stdout);
    return 0;
  }
  for (const Command& c : allCommands()) {
    if (name != c.name) continue;
    // Any --help or -h among the arguments shows the command's usage and skips running it, even
    // where it is meant as an option's value.
    std::vector<std::string> args(argv + 2, argv + argc);
    for (const std::string& a : args) {
      if (a == "--help" || a == "-h") {
        std::fputs(c.usage, stdout);
        return 0;
      }
    }
    try {
      // An exception from a command becomes one "ridgekit: <command>: <what>" line and exit status
      // 1.
      return c.run(args);
    } catch (const std::exception& e) {
      return fail(std::string(c.name) + ": " + e.what());
    }
  }
  // Reached only when no registered name matches.
  return fail("unknown command '" + name + "' (run 'ridgekit --help' for the list)");
}
