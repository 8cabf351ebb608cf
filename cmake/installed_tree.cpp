// Loaded from an installed tree, the shared library takes the models from
// that tree's data folder, wherever the tree was installed.
#include "platform/dynamic_library.h"
#include "scoring/bundled_model.h"

namespace {

struct FindInstalledTree {
  FindInstalledTree() { ridgekit::scoring::useInstalledTreeOf(ridgekit::platform::thisModuleFile()); }
};

const FindInstalledTree kFindInstalledTree;

}  // namespace
