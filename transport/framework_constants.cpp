#include "transport/framework_constants.h"

#include "platform/io_control_codes.h"

namespace ridgekit::transport {

// The four driver calls that reach the reader itself. The claim and release calls
// have no entry: under the framework the unit lock and the named mutex claim the
// reader, so the adapter takes no driver claim.
const FrameworkControlPair kFrameworkControlTable[] = {
    {0x52B00001u, platform::kIoctlDeviceDescriptor},
    {0x52B00002u, platform::kIoctlBulkRead},
    {0x52B00003u, platform::kIoctlControlRequest},
    {0x52B00004u, platform::kIoctlResetFlag},
    {0, 0},
};

const uint32_t* frameworkControlCodeFor(uint32_t ioControl) {
  for (const FrameworkControlPair* p = kFrameworkControlTable; p->controlCode != 0; ++p) {
    if (p->ioControl == ioControl) return &p->controlCode;
  }
  return nullptr;
}

}  // namespace ridgekit::transport
