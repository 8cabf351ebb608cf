// The fixed texts and codes of the family's readers under the biometric
// framework: how their units are recognised, how the per-reader mutex is named,
// and which private control code of the framework's sensor adapter carries which
// driver I/O control code. Each lives here and nowhere else.
#pragma once

#include <cstdint>

namespace ridgekit::transport {

// A unit belongs to the family when its manufacturer text contains the maker
// text (at most 9 characters) and its model text contains the model text (at
// most 3 characters).
inline constexpr char16_t kFrameworkMakerText[] = u"RidgeKit";
inline constexpr char16_t kFrameworkModelText[] = u"RK2";
static_assert(sizeof kFrameworkMakerText / sizeof(char16_t) - 1 <= 9);
static_assert(sizeof kFrameworkModelText / sizeof(char16_t) - 1 <= 3);

// Mutex name: namespace prefix (6 characters), base name (at most 27), then the
// reader index as an unsigned decimal number. The prefix names the per-user
// (login session) scope; the lock folder of the named mutex is per user as well.
inline constexpr char kFrameworkMutexPrefix[] = "Local\\";
inline constexpr char kFrameworkMutexBaseName[] = "RidgeKitReaderAccess";
inline constexpr char kFrameworkMutexPattern[] = "%s%s%u";
static_assert(sizeof kFrameworkMutexPrefix - 1 == 6);
static_assert(sizeof kFrameworkMutexBaseName - 1 <= 27);

// One pair of the translation table.
struct FrameworkControlPair {
  uint32_t controlCode;  // the framework's private control code; 0 ends the table
  uint32_t ioControl;    // the driver I/O control code it stands for
};
// Ends with a pair whose control code is 0.
extern const FrameworkControlPair kFrameworkControlTable[];

// The control code for a driver I/O control code; nullptr when it has no entry.
const uint32_t* frameworkControlCodeFor(uint32_t ioControl);

}  // namespace ridgekit::transport
