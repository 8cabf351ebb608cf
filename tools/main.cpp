// Entry of the `ridgekit` command: dispatches to the registered subcommands.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "base/error_registry.h"
#include "base/text_routines.h"
#include "platform/dynamic_library.h"
#include "scoring/bundled_model.h"
#include "tools/args.h"
#include "tools/command.h"

namespace ridgekit::tools {
namespace {

std::vector<Command>& registry() {
  static std::vector<Command> commands;
  return commands;
}

void printOverview(std::FILE* out) {
  std::fprintf(out,
               "usage: ridgekit COMMAND [ARGS...]\n"
               "Fingerprint reader access and fingerprint image scoring.\n\ncommands:\n");
  for (const Command& c : allCommands()) std::fprintf(out, "  %-10s %s\n", c.name, c.summary);
  std::fprintf(out,
               "\nRun 'ridgekit COMMAND --help' for the options of a command, 'ridgekit --version' for\n"
               "the version. Each option may be given once (a valued option given twice is refused).\n"
               "Names in messages and in tab-separated output show control characters as escapes\n"
               "(\\t, \\n, \\e, \\xHH); very long names are shortened in messages (start...end).\n");
}

}  // namespace

CommandRegistration::CommandRegistration(const Command& command) {
  auto& commands = registry();
  auto at = commands.begin();
  while (at != commands.end() && std::string(at->name) < command.name) ++at;
  commands.insert(at, command);
}

const std::vector<Command>& allCommands() { return registry(); }

std::string oneLineMessage(const std::string& message) {
  // Names reach messages whole from many places; each ": "-separated part is
  // shortened on its own so the command, the name's start and end and the
  // reason all stay readable, and the whole line keeps a bound.
  constexpr std::size_t kPartLimit = 320;
  constexpr std::size_t kLineLimit = 2048;
  const std::string escaped = base::escapeControlCharacters(message);
  std::string line;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = escaped.find(": ", start);
    line += base::shortenMiddle(escaped.substr(start, end - start), kPartLimit);
    if (end == std::string::npos) break;
    line += ": ";
    start = end + 2;
  }
  return base::shortenMiddle(line, kLineLimit);
}

int fail(const std::string& message) {
  std::fprintf(stderr, "ridgekit: %s\n", oneLineMessage(message).c_str());
  return 1;
}

std::string pendingErrorText() { return base::takeErrorMessage(&base::displayName); }

}  // namespace ridgekit::tools

namespace {

// Standard output must have taken everything: a full disk, a closed stream or
// /dev/full fails the command instead of losing its output silently.
int finishOutput(int status) {
  const bool written = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  if (written || status != 0) return status;
  return ridgekit::tools::fail("cannot write to the standard output");
}

}  // namespace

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
    return finishOutput(0);
  }
  if (name == "--version") {
    std::printf("ridgekit %s\n", RIDGEKIT_VERSION);
    return finishOutput(0);
  }
  for (const Command& c : allCommands()) {
    if (name != c.name) continue;
    const std::vector<std::string> args(argv + 2, argv + argc);
    try {
      return finishOutput(c.run(args));
    } catch (const HelpRequested&) {
      std::fputs(c.usage, stdout);
      return finishOutput(0);
    } catch (const std::exception& e) {
      return fail(std::string(c.name) + ": " + e.what());
    }
  }
  return fail("unknown command '" + oneLineMessage(name) + "' (run 'ridgekit --help' for the list)");
}