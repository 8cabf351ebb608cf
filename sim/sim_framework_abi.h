// What the simulated biometric framework module exports besides the framework's
// seven entry points: attaching units (each backed by a simulated reader through
// a driver call function), scripting faults, and counters for tests. Plain C
// types only, since the module is a shared object of its own.
#pragma once

#include <cstdint>

namespace ridgekit::sim {

// One driver I/O control call on the reader behind a unit; nonzero on success.
using SimFrameworkIoControlFn = int32_t (*)(void* context, uint32_t code, const void* input, uint32_t inputSize,
                                            void* output, uint32_t outputSize, uint32_t* returned);

struct SimFrameworkCounters {
  uint32_t sessionsOpened;
  uint32_t sessionsClosed;
  uint32_t openSessions;
  uint32_t enumerations;
  uint32_t listsOutstanding;  // unit lists handed out and not yet freed
  uint32_t locks;             // successful unit locks
  uint32_t unlocks;           // successful unit unlocks
  uint32_t lockedUnits;       // units locked right now
  uint32_t controls;          // control operations that reached a unit
  uint32_t lastControlCode;
};

// (unit id, manufacturer, model, driver call, its context): 0, or -1 when the id is taken.
using SimFrameworkAddUnitFn = int32_t (*)(uint32_t unitId, const char* manufacturer, const char* model,
                                          SimFrameworkIoControlFn ioControl, void* context);
// Forgets every unit, session, lock, fault and counter.
using SimFrameworkResetFn = void (*)();
// The next count calls of the named entry point fail.
using SimFrameworkFailNextFn = void (*)(const char* entryPoint, uint32_t count);
using SimFrameworkCountersFn = void (*)(SimFrameworkCounters* out);
// Copies up to capacity bytes of the last control operation's send buffer; returns its full size.
using SimFrameworkLastSendFn = uint32_t (*)(uint8_t* buffer, uint32_t capacity);

inline constexpr const char* kSimFrameworkAddUnitName = "ridgekitSimFrameworkAddUnit";
inline constexpr const char* kSimFrameworkResetName = "ridgekitSimFrameworkReset";
inline constexpr const char* kSimFrameworkFailNextName = "ridgekitSimFrameworkFailNext";
inline constexpr const char* kSimFrameworkCountersName = "ridgekitSimFrameworkCounters";
inline constexpr const char* kSimFrameworkLastSendName = "ridgekitSimFrameworkLastSend";

// The texts the family's units carry under the framework.
inline constexpr const char* kSimFrameworkManufacturer = "RidgeKit Devices";
inline constexpr const char* kSimFrameworkModel = "RK2 Area Sensor";

}  // namespace ridgekit::sim
