// `ridgekit readers`: lists the attached readers.
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/biometric_framework.h"
#include "platform/usb_backend.h"
#include "platform/usb_reader_ids.h"
#include "reader/enumeration.h"
#include "reader/reader_family.h"
#include "sim/sim_framework.h"
#include "sim/sim_os_version.h"
#include "sim/sim_reader_bay.h"
#include "tools/args.h"
#include "tools/command.h"
#include "transport/transport_factory.h"

namespace ridgekit::tools {
namespace {

// The identifier comes from the device: show printable characters only.
std::string printable(const char* id) {
  // At most 15 characters are read, so the identifier does not need a terminating NUL within that
  // length.
  std::string out;
  for (std::size_t i = 0; i < 15 && id[i] != '\0'; ++i) {
    const auto c = static_cast<unsigned char>(id[i]);
    // Each byte is tested as unsigned char, as std::isprint requires; anything unprintable shows
    // as '?'.
    out.push_back(std::isprint(c) != 0 ? static_cast<char>(c) : '?');
  }
  // An empty identifier prints as "-" so the table's column never comes out blank.
  return out.empty() ? "-" : out;
}

// The simulated readers and framework are set up before the reader list and transport are created,
// so both see them. The list comes first, then the libusb section if that backend exists.
int runReaders(const std::vector<std::string>& argv) {
  Args args(argv, {"--sim", "--sim-framework"}, {});
  // Both counts may equal kSimReaderSlots, one more than the highest slot index, since they count
  // readers attached at indices 0 to N-1.
  const int64_t simCount = args.integer("--sim", 0, 0, sim::kSimReaderSlots);
  const int64_t frameworkCount = args.integer("--sim-framework", 0, 0, sim::kSimReaderSlots);
  if (!args.ok()) return fail("readers: " + args.error());
  if (!args.positional().empty()) return fail("readers: unexpected argument '" + args.positional().front() + "'");

  sim::SimReaderBay bay;
  for (int64_t i = 0; i < simCount; ++i) bay.attach(static_cast<uint16_t>(i));

  // A simulated system with the biometric framework: its version, its library and its units.
  std::unique_ptr<sim::SimFramework> framework;
  // Both objects are held in unique_ptr so they stay alive until the function returns, covering
  // the listing below.
  std::unique_ptr<sim::ScopedSimulatedOsVersion> version;
  // This tests whether the option is present, so "--sim-framework 0" still simulates the
  // framework, just with no units.
  if (args.has("--sim-framework")) {
    framework = std::make_unique<sim::SimFramework>();
    if (!framework->loaded()) {
      return fail("readers: the simulated framework module '" + framework->path() + "' does not load");
    }
    // The simulated OS version is set before the framework library path, so anything that checks
    // the version while the framework is in use sees 6.1.
    version = std::make_unique<sim::ScopedSimulatedOsVersion>(6, 1);
    platform::setFrameworkLibraryPath(framework->path());
    for (int64_t i = 0; i < frameworkCount; ++i) framework->attach(static_cast<uint16_t>(i));
  }

  // Ids that do not parse are skipped; say so before listing what remains.
  for (const std::string& problem : platform::usbReaderIdProblems())
    std::fprintf(stderr, "readers: %s\n", problem.c_str());

  const auto readers = reader::ListReaders();
  const auto transport = transport::CreateTransport();
  // A missing transport is reported as going through the driver.
  const char* through = transport && transport->IsFrameworkTransport() ? "the biometric framework" : "the driver";
  if (readers.empty()) {
    std::printf("No readers attached (looked through %s).\n", through);
  } else {
    std::printf("Readers reached through %s:\n", through);
    std::printf("%-8s %-5s %-15s %-6s %-7s %-7s %s\n", "position", "index", "identifier", "vendor", "product",
                "release", "supported");
    for (std::size_t pos = 0; pos < readers.size(); ++pos) {
      const auto& d = readers[pos];
      // The position is the reader's place in this list, while the index is the transport index it
      // is opened at, so the two columns can differ.
      std::printf("%-8zu %-5u %-15s 0x%04X 0x%04X  0x%04X  %s\n", pos, d.index, printable(d.identifier).c_str(),
                  d.vendorId, d.productId, d.releaseNumber,
                  reader::IsFamilyReader(d.vendorId, d.productId) ? "yes" : "no");
    }
  }

  // The readers on USB (through libusb), with what keeps one from being used.
  if (platform::usbBackendAvailable()) {
    const auto usb = platform::usbReaders();
    const std::string off = platform::usbBackendProblem();
    // A nonempty problem text means the backend was not queried at all, so that text is printed
    // instead of a list.
    if (!off.empty()) {
      std::printf("USB readers: none looked for (%s).\n", off.c_str());
    } else if (usb.empty()) {
      std::printf("USB readers: none attached.\n");
    } else {
      std::printf("USB readers:\n");
      std::printf("%-3s %-7s %-9s %-6s %-7s %-7s %-16s %-5s %s\n", "bus", "address", "port", "vendor", "product",
                  "release", "serial", "index", "state");
      for (const auto& r : usb) {
        // A negative index means the reader has no index to be opened at, and it is shown as "-".
        const std::string index = r.index < 0 ? "-" : std::to_string(r.index);
        std::printf("%03u %03u     %-9s 0x%04X 0x%04X  0x%04X  %-16s %-5s %s\n", static_cast<unsigned>(r.bus),
                    static_cast<unsigned>(r.address), r.port.c_str(), r.vendorId, r.productId, r.release,
                    r.serial.empty() ? "-" : r.serial.c_str(), index.c_str(),
                    r.problem.empty() ? "ready" : r.problem.c_str());
      }
    }
  }
  return 0;
}

// Registering happens when this static object is constructed, so the command exists without any
// explicit call.
const CommandRegistration registration({
    "readers",
    "list the attached fingerprint readers",
    "usage: ridgekit readers [--sim N] [--sim-framework N]\n"
    "Lists the attached readers: position in the list, transport index, identifier,\n"
    "USB vendor and product id, release number, and whether the library supports it.\n"
    "When the system's biometric framework serves readers of the family, they are\n"
    "reached through it, and readers on the driver are not looked at.\n"
    "On Linux, readers plugged in on USB are listed too (reached through libusb):\n"
    "bus, address, port, ids, serial number, the index they are opened at, and\n"
    "why one cannot be used (no access: see the udev rules file 70-ridgekit.rules).\n"
    "RIDGEKIT_USB_IDS adds ids of family readers (vvvv:pppp, comma separated).\n"
    "\n"
    "  --sim N             attach N simulated readers (0..10) at indices 0..N-1 first\n"
    "  --sim-framework N   simulate a system with the biometric framework (version 6.1)\n"
    "                      serving N simulated readers (0..10) at indices 0..N-1\n",
    runReaders,
});

}  // namespace
}  // namespace ridgekit::tools
