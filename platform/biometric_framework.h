// The operating system's biometric framework, as far as this library uses it:
// sessions, the list of fingerprint units, locking a unit for one session, and
// the private control operation on a unit's sensor. The framework is a shared
// object of its own, bound at run time: its seven entry points are looked up by
// name, and an entry point it lacks stays empty (every user checks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace ridgekit::platform {

// Result of every framework call: negative means failure.
using FrameworkResult = int32_t;
using FrameworkSession = uint32_t;  // 0: no session
using FrameworkUnitId = uint32_t;

inline constexpr uint32_t kFrameworkFactorFingerprint = 8;
inline constexpr uint32_t kFrameworkPoolSystem = 1;
inline constexpr uint32_t kFrameworkFlagsDefault = 0;
inline constexpr uintptr_t kFrameworkDatabaseDefault = 1;  // a selector, not an address
inline constexpr uint32_t kFrameworkComponentSensor = 1;

// Failure results the framework gives (and the simulated one uses).
inline constexpr FrameworkResult kFrameworkOk = 0;
inline constexpr FrameworkResult kFrameworkInvalidArgument = static_cast<FrameworkResult>(0x80070057u);
inline constexpr FrameworkResult kFrameworkInvalidHandle = static_cast<FrameworkResult>(0x80070006u);
inline constexpr FrameworkResult kFrameworkBusy = static_cast<FrameworkResult>(0x800700AAu);
inline constexpr FrameworkResult kFrameworkNotLocked = static_cast<FrameworkResult>(0x80070120u);
inline constexpr FrameworkResult kFrameworkFailure = static_cast<FrameworkResult>(0x80004005u);

// One record of the unit list (2588 bytes). The library reads the unit identifier
// and the two texts; the other fields belong to the framework.
inline constexpr std::size_t kUnitTextUnits = 256;  // UTF-16 code units per text, zero-terminated when shorter
struct FrameworkUnitSchema {
  FrameworkUnitId unitId;
  uint8_t otherFieldsA[1040];
  char16_t manufacturer[kUnitTextUnits];
  char16_t model[kUnitTextUnits];
  uint8_t otherFieldsB[520];
};
static_assert(sizeof(FrameworkUnitSchema) == 2588);
static_assert(offsetof(FrameworkUnitSchema, manufacturer) == 1044);
static_assert(offsetof(FrameworkUnitSchema, model) == 1556);

// The entry points' types (the framework library exports them with C linkage,
// and on 32-bit Windows with the system's callee-cleans convention).
#if defined(_WIN32)
#define RIDGEKIT_FRAMEWORK_CALL __stdcall
#else
#define RIDGEKIT_FRAMEWORK_CALL
#endif
using FrameworkOpenSessionFn = FrameworkResult(RIDGEKIT_FRAMEWORK_CALL*)(uint32_t factor, uint32_t pool, uint32_t flags,
                                                                         const FrameworkUnitId* units,
                                                                         std::size_t unitCount, uintptr_t database,
                                                                         FrameworkSession* session);
using FrameworkCloseSessionFn = FrameworkResult(RIDGEKIT_FRAMEWORK_CALL*)(FrameworkSession session);
// A list the framework allocates (nullptr when it has none); freed with the free entry point.
using FrameworkEnumUnitsFn = FrameworkResult(RIDGEKIT_FRAMEWORK_CALL*)(uint32_t factor, FrameworkUnitSchema** units,
                                                                       std::size_t* count);
using FrameworkFreeFn = FrameworkResult(RIDGEKIT_FRAMEWORK_CALL*)(void* address);
using FrameworkLockUnitFn = FrameworkResult(RIDGEKIT_FRAMEWORK_CALL*)(FrameworkSession session, FrameworkUnitId unit);
using FrameworkUnlockUnitFn = FrameworkResult(RIDGEKIT_FRAMEWORK_CALL*)(FrameworkSession session, FrameworkUnitId unit);
using FrameworkControlUnitFn = FrameworkResult(RIDGEKIT_FRAMEWORK_CALL*)(FrameworkSession session, FrameworkUnitId unit,
                                                                         uint32_t component, uint32_t controlCode,
                                                                         const uint8_t* send, std::size_t sendSize,
                                                                         uint8_t* receive, std::size_t receiveSize,
                                                                         std::size_t* receivedSize,
                                                                         uint32_t* operationStatus);

// The names the entry points are looked up by.
inline constexpr const char* kFrameworkOpenSessionName = "WinBioOpenSession";
inline constexpr const char* kFrameworkCloseSessionName = "WinBioCloseSession";
inline constexpr const char* kFrameworkEnumUnitsName = "WinBioEnumBiometricUnits";
inline constexpr const char* kFrameworkFreeName = "WinBioFree";
inline constexpr const char* kFrameworkLockUnitName = "WinBioLockUnit";
inline constexpr const char* kFrameworkUnlockUnitName = "WinBioUnlockUnit";
inline constexpr const char* kFrameworkControlUnitName = "WinBioControlUnit";

struct FrameworkEntryPoints {
  FrameworkOpenSessionFn openSession = nullptr;
  FrameworkCloseSessionFn closeSession = nullptr;
  FrameworkEnumUnitsFn enumUnits = nullptr;
  FrameworkFreeFn free = nullptr;
  FrameworkLockUnitFn lockUnit = nullptr;
  FrameworkUnlockUnitFn unlockUnit = nullptr;
  FrameworkControlUnitFn controlUnit = nullptr;
};

// The process-wide binding, counted. bindFramework loads the framework library
// when nobody has it bound and looks up the entry points, then counts one more
// user; false (and nothing counted) when the library does not load.
// unbindFramework ends one user's binding; the last one frees the library and
// empties the entry points. Counting keeps one user's end from silently turning
// every framework call of the others into a call that does nothing.
bool bindFramework();
void unbindFramework();
bool frameworkBound();
// A copy of the entry points; all empty while unbound.
FrameworkEntryPoints frameworkEntryPoints();

// The framework library's file. The default is a bare name that the loader
// searches for; hosts (and tests, with a simulated framework) name another file.
#if defined(_WIN32)
inline constexpr const char* kDefaultFrameworkLibrary = "winbio.dll";
#else
inline constexpr const char* kDefaultFrameworkLibrary = "libbioframework.so.1";
#endif
std::string frameworkLibraryPath();
// std::nullopt (or an empty path) restores the default; takes effect at the next bind.
void setFrameworkLibraryPath(std::optional<std::string> path);

}  // namespace ridgekit::platform
