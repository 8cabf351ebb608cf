// Whether a standard stream is an interactive terminal (for progress bars
// that must stay quiet when output goes to a file or a pipe).
#pragma once

namespace ridgekit::platform {

bool standardErrorIsTerminal();

}  // namespace ridgekit::platform
