// Whether the biometric framework can reach a reader of the family.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/biometric_framework.h"

namespace ridgekit::transport {

// Outcomes of the probe.
inline constexpr int32_t kProbeUsable = 0;
inline constexpr int32_t kProbeSystemTooOld = 1;  // version below 6.1, or the version query is missing
inline constexpr int32_t kProbeNoLibrary = 2;     // the framework library does not load
inline constexpr int32_t kProbeNoUnit = 3;        // no unit list, or no unit of the family in it

// The lowest system version that carries the framework: 6.1.
inline constexpr uint32_t kFrameworkMinMajor = 6;
inline constexpr uint32_t kFrameworkMinMinor = 1;

// Checks the system version, binds the framework and looks for a unit of the
// family. Once the library loaded the binding is kept (*bound tells whether), and
// the caller ends it with platform::unbindFramework.
int32_t ProbeFramework(bool* bound = nullptr);

// Whether a unit text (kUnitTextUnits code units, ending at the first zero)
// contains the given text.
bool unitTextContains(const char16_t* unitText, std::u16string_view text);
// Whether the unit is one of the family's: its manufacturer contains the maker
// text and its model contains modelText.
bool isFamilyUnit(const platform::FrameworkUnitSchema& unit, std::u16string_view modelText);

}  // namespace ridgekit::transport
