/*
 * Decides whether the biometric framework can reach a family reader. The system version is checked
 * first, then the framework is bound. Its fingerprint units are then listed and searched for one
 * whose manufacturer and model texts match.
 */
#include "transport/framework_probe.h"

#include "platform/os_version.h"
#include "transport/framework_constants.h"

namespace ridgekit::transport {
namespace {

// The model text is compared from a buffer of this many code units (zero-terminated).
constexpr std::size_t kProbeModelUnits = 10;

bool systemCarriesFramework() {
  const platform::OsVersionQuery query;  // bound here, unbound at the end of the check
  platform::OsVersionRecord record;
  record.size = platform::kOsVersionRecordSize;
  if (!query.query(&record)) return false;
  // Version 6.0 fails, while 6.1 and 7.0 pass.
  return record.major > kFrameworkMinMajor ||
         (record.major == kFrameworkMinMajor && record.minor >= kFrameworkMinMinor);
}

}  // namespace

bool unitTextContains(const char16_t* unitText, std::u16string_view text) {
  std::size_t length = 0;
  while (length < platform::kUnitTextUnits && unitText[length] != u'\0') ++length;
  return std::u16string_view(unitText, length).find(text) != std::u16string_view::npos;
}

bool isFamilyUnit(const platform::FrameworkUnitSchema& unit, std::u16string_view modelText) {
  return unitTextContains(unit.manufacturer, kFrameworkMakerText) && unitTextContains(unit.model, modelText);
}

int32_t ProbeFramework(bool* bound) {
  if (bound != nullptr) *bound = false;
  if (!systemCarriesFramework()) return kProbeSystemTooOld;
  if (!platform::bindFramework()) return kProbeNoLibrary;
  // *bound turns true only once binding succeeded, so the caller knows a binding is kept even when
  // no unit is found.
  if (bound != nullptr) *bound = true;
  const platform::FrameworkEntryPoints fw = platform::frameworkEntryPoints();
  if (fw.enumUnits == nullptr) return kProbeNoUnit;
  platform::FrameworkUnitSchema* units = nullptr;
  std::size_t count = 0;
  if (fw.enumUnits(platform::kFrameworkFactorFingerprint, &units, &count) < 0 || units == nullptr) return kProbeNoUnit;

  char16_t model[kProbeModelUnits] = {};
  // At most nine units are copied, leaving the last one zero.
  std::u16string_view(kFrameworkModelText).copy(model, kProbeModelUnits - 1);
  bool found = false;
  for (std::size_t i = 0; i < count && !found; ++i) found = isFamilyUnit(units[i], model);
  // The unit list is freed before returning, whether or not a unit matched.
  if (fw.free != nullptr) fw.free(units);
  return found ? kProbeUsable : kProbeNoUnit;
}

}  // namespace ridgekit::transport
