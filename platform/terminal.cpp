#include "platform/terminal.h"

#include <unistd.h>

namespace ridgekit::platform {

bool standardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace ridgekit::platform
