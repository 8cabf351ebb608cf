/*
 * Tells whether standard error goes to a character device, such as a console.
 */
#include "platform/terminal.h"

#include <io.h>

#include <cstdio>

namespace ridgekit::platform {

bool standardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

}  // namespace ridgekit::platform
