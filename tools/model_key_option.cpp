/*
 * Applies the optional --model-key option: no option leaves the current key unchanged, an empty
 * file name is refused, and a readable key file's pair becomes the current model key.
 */
#include "tools/model_key_option.h"

#include "model/model_key.h"
#include "tools/command.h"

namespace ridgekit::tools {

bool applyModelKeyOption(const std::optional<std::string>& keyFile, const std::string& command, std::string& error) {
  if (!keyFile) return true;
  if (keyFile->empty()) {
    error = command + ": --model-key needs a file name";
    return false;
  }
  model::ModelKey pair;
  if (!model::readModelKeyFile(*keyFile, pair)) {
    error = command + ": " + pendingErrorText();
    return false;
  }
  model::setModelKey(pair);
  return true;
}

}  // namespace ridgekit::tools
