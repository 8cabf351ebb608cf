// The simulated biometric framework: a shared object of its own that exports the
// framework's entry points and serves units attached by the test or tool that
// loaded it. Each unit stands for a simulated reader; the private control
// operation on its sensor is translated back into the reader's driver calls, as
// the family's sensor adapter does under the real framework.
//
// Built in variants that leave out entry points, so the library's handling of an
// incomplete framework can run: SIM_FRAMEWORK_WITHOUT_UNITS drops the unit list
// (and its free), SIM_FRAMEWORK_WITHOUT_CONTROL drops lock, unlock and control.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/biometric_framework.h"
#include "sim/sim_framework_abi.h"

#define SIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace ridgekit;
using platform::FrameworkResult;
using platform::FrameworkSession;
using platform::FrameworkUnitId;

// The sensor adapter's private control codes and the driver calls they stand for;
// written down here on its own so the simulation checks the library's table.
struct ControlPair {
  uint32_t control;
  uint32_t ioControl;
};
constexpr ControlPair kAdapterTable[] = {
    {0x52B00001u, 0x222004u},  // USB device descriptor
    {0x52B00002u, 0x22204Eu},  // bulk read of image data
    {0x52B00003u, 0x222059u},  // vendor control request
    {0x52B00004u, 0x222098u},  // reset indicator
};
constexpr uint32_t kDriverControlRequest = 0x222059u;
// The control header the adapter receives: the driver's 10-byte header, two zero
// bytes, the data length of a write (u32), the write's data from offset 16.
constexpr std::size_t kDriverHeaderSize = 10;
constexpr std::size_t kHeaderLengthOffset = 12;
constexpr std::size_t kHeaderDataOffset = 16;
constexpr std::size_t kMinHeaderSize = 20;

struct Unit {
  FrameworkUnitId id = 0;
  std::u16string manufacturer;
  std::u16string model;
  sim::SimFrameworkIoControlFn ioControl = nullptr;
  void* context = nullptr;
  FrameworkSession lockedBy = 0;
};

struct State {
  std::recursive_mutex mutex;
  std::vector<Unit> units;
  std::set<FrameworkSession> sessions;
  FrameworkSession nextSession = 0x100;
  std::set<void*> lists;
  std::map<std::string, uint32_t> faults;
  sim::SimFrameworkCounters counters{};
  std::vector<uint8_t> lastSend;

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    for (void* list : lists) std::free(list);  // lists never freed by their users go with the module
  }
};

State& state() {
  static State s;
  return s;
}

bool faultDue(State& s, const char* entryPoint) {
  const auto it = s.faults.find(entryPoint);
  if (it == s.faults.end() || it->second == 0) return false;
  --it->second;
  return true;
}

Unit* findUnit(State& s, FrameworkUnitId id) {
  for (Unit& u : s.units) {
    if (u.id == id) return &u;
  }
  return nullptr;
}

std::u16string widen(const char* text) {
  std::u16string out;
  for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p) out.push_back(static_cast<unsigned char>(*p));
  return out;
}

[[maybe_unused]] void copyText(char16_t* field, const std::u16string& text) {
  const std::size_t n = std::min(text.size(), platform::kUnitTextUnits - 1);
  std::copy_n(text.begin(), n, field);
}

uint32_t lockedUnitCount(const State& s) {
  return static_cast<uint32_t>(
      std::count_if(s.units.begin(), s.units.end(), [](const Unit& u) { return u.lockedBy != 0; }));
}

// The driver call for a vendor request: the write's data travels inside the
// header, so it is handed to the driver as the data buffer again.
[[maybe_unused]] bool driverControl(const Unit& unit, const uint8_t* send, std::size_t sendSize, uint8_t* receive,
                                    std::size_t receiveSize, uint32_t* returned) {
  if (sendSize < kMinHeaderSize) return false;
  uint8_t header[kDriverHeaderSize];
  std::memcpy(header, send, kDriverHeaderSize);
  const bool write = send[0] == 0;
  if (!write) {
    return unit.ioControl(unit.context, kDriverControlRequest, header, kDriverHeaderSize, receive,
                          static_cast<uint32_t>(receiveSize), returned) != 0;
  }
  uint32_t length = 0;
  for (std::size_t i = 0; i < 4; ++i) length |= static_cast<uint32_t>(send[kHeaderLengthOffset + i]) << (8 * i);
  // A write with data comes in 19 + length bytes.
  if (length > 0 && sendSize < kHeaderDataOffset + std::size_t{length}) return false;
  std::vector<uint8_t> data(send + kHeaderDataOffset, send + kHeaderDataOffset + length);
  return unit.ioControl(unit.context, kDriverControlRequest, header, kDriverHeaderSize,
                        data.empty() ? nullptr : data.data(), length, returned) != 0;
}

}  // namespace

// --- The framework's entry points ------------------------------------------------------------

SIM_EXPORT FrameworkResult RIDGEKIT_FRAMEWORK_CALL WinBioOpenSession(uint32_t factor, uint32_t pool, uint32_t /*flags*/,
                                                                     const FrameworkUnitId* /*units*/,
                                                                     std::size_t /*unitCount*/, uintptr_t /*database*/,
                                                                     FrameworkSession* session) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (session == nullptr || factor != platform::kFrameworkFactorFingerprint || pool != platform::kFrameworkPoolSystem) {
    return platform::kFrameworkInvalidArgument;
  }
  if (faultDue(s, platform::kFrameworkOpenSessionName)) return platform::kFrameworkFailure;
  *session = s.nextSession++;
  s.sessions.insert(*session);
  ++s.counters.sessionsOpened;
  s.counters.openSessions = static_cast<uint32_t>(s.sessions.size());
  return platform::kFrameworkOk;
}

SIM_EXPORT FrameworkResult RIDGEKIT_FRAMEWORK_CALL WinBioCloseSession(FrameworkSession session) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (s.sessions.erase(session) == 0) return platform::kFrameworkInvalidHandle;
  // A closing session gives up the units it locked.
  for (Unit& u : s.units) {
    if (u.lockedBy == session) u.lockedBy = 0;
  }
  ++s.counters.sessionsClosed;
  s.counters.openSessions = static_cast<uint32_t>(s.sessions.size());
  s.counters.lockedUnits = lockedUnitCount(s);
  return platform::kFrameworkOk;
}

#ifndef SIM_FRAMEWORK_WITHOUT_UNITS
SIM_EXPORT FrameworkResult RIDGEKIT_FRAMEWORK_CALL WinBioEnumBiometricUnits(uint32_t factor,
                                                                            platform::FrameworkUnitSchema** units,
                                                                            std::size_t* count) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (units == nullptr || count == nullptr) return platform::kFrameworkInvalidArgument;
  *units = nullptr;
  *count = 0;
  if (faultDue(s, platform::kFrameworkEnumUnitsName)) return platform::kFrameworkFailure;
  ++s.counters.enumerations;
  if (factor != platform::kFrameworkFactorFingerprint || s.units.empty()) return platform::kFrameworkOk;
  auto* list = static_cast<platform::FrameworkUnitSchema*>(std::calloc(s.units.size(), sizeof **units));
  if (list == nullptr) return platform::kFrameworkFailure;
  for (std::size_t i = 0; i < s.units.size(); ++i) {
    list[i].unitId = s.units[i].id;
    copyText(list[i].manufacturer, s.units[i].manufacturer);
    copyText(list[i].model, s.units[i].model);
  }
  s.lists.insert(list);
  s.counters.listsOutstanding = static_cast<uint32_t>(s.lists.size());
  *units = list;
  *count = s.units.size();
  return platform::kFrameworkOk;
}

SIM_EXPORT FrameworkResult RIDGEKIT_FRAMEWORK_CALL WinBioFree(void* address) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (s.lists.erase(address) == 0) return platform::kFrameworkInvalidArgument;
  std::free(address);
  s.counters.listsOutstanding = static_cast<uint32_t>(s.lists.size());
  return platform::kFrameworkOk;
}
#endif

#ifndef SIM_FRAMEWORK_WITHOUT_CONTROL
SIM_EXPORT FrameworkResult RIDGEKIT_FRAMEWORK_CALL WinBioLockUnit(FrameworkSession session, FrameworkUnitId unitId) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (s.sessions.count(session) == 0) return platform::kFrameworkInvalidHandle;
  Unit* unit = findUnit(s, unitId);
  if (unit == nullptr) return platform::kFrameworkInvalidArgument;
  if (faultDue(s, platform::kFrameworkLockUnitName)) return platform::kFrameworkFailure;
  // A unit another session holds is refused at once (no waiting inside the simulation).
  if (unit->lockedBy != 0) return platform::kFrameworkBusy;
  unit->lockedBy = session;
  ++s.counters.locks;
  s.counters.lockedUnits = lockedUnitCount(s);
  return platform::kFrameworkOk;
}

SIM_EXPORT FrameworkResult RIDGEKIT_FRAMEWORK_CALL WinBioUnlockUnit(FrameworkSession session, FrameworkUnitId unitId) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (s.sessions.count(session) == 0) return platform::kFrameworkInvalidHandle;
  Unit* unit = findUnit(s, unitId);
  if (unit == nullptr) return platform::kFrameworkInvalidArgument;
  if (unit->lockedBy != session) return platform::kFrameworkNotLocked;
  unit->lockedBy = 0;
  ++s.counters.unlocks;
  s.counters.lockedUnits = lockedUnitCount(s);
  return platform::kFrameworkOk;
}

SIM_EXPORT FrameworkResult RIDGEKIT_FRAMEWORK_CALL WinBioControlUnit(FrameworkSession session, FrameworkUnitId unitId,
                                                                     uint32_t component, uint32_t controlCode,
                                                                     const uint8_t* send, std::size_t sendSize,
                                                                     uint8_t* receive, std::size_t receiveSize,
                                                                     std::size_t* receivedSize,
                                                                     uint32_t* operationStatus) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (receivedSize != nullptr) *receivedSize = 0;
  if (operationStatus != nullptr) *operationStatus = 0;
  if (s.sessions.count(session) == 0) return platform::kFrameworkInvalidHandle;
  Unit* unit = findUnit(s, unitId);
  if (unit == nullptr || component != platform::kFrameworkComponentSensor || send == nullptr || receive == nullptr ||
      sendSize > UINT32_MAX || receiveSize > UINT32_MAX) {
    return platform::kFrameworkInvalidArgument;
  }
  // Private control operations need the unit locked by the calling session.
  if (unit->lockedBy != session) return platform::kFrameworkNotLocked;
  s.lastSend.assign(send, send + sendSize);
  s.counters.lastControlCode = controlCode;
  if (faultDue(s, platform::kFrameworkControlUnitName)) return platform::kFrameworkFailure;
  const ControlPair* pair = std::find_if(std::begin(kAdapterTable), std::end(kAdapterTable),
                                         [&](const ControlPair& p) { return p.control == controlCode; });
  if (pair == std::end(kAdapterTable)) return platform::kFrameworkInvalidArgument;
  ++s.counters.controls;
  uint32_t returned = 0;
  bool ok = false;
  if (pair->ioControl == kDriverControlRequest) {
    ok = driverControl(*unit, send, sendSize, receive, receiveSize, &returned);
  } else {
    ok = unit->ioControl(unit->context, pair->ioControl, send, static_cast<uint32_t>(sendSize), receive,
                         static_cast<uint32_t>(receiveSize), &returned) != 0;
  }
  if (!ok) {
    if (operationStatus != nullptr) *operationStatus = 1;
    return platform::kFrameworkFailure;
  }
  if (receivedSize != nullptr) *receivedSize = returned;
  return platform::kFrameworkOk;
}
#endif

// --- For the test or tool that loaded the module -------------------------------------------

SIM_EXPORT int32_t ridgekitSimFrameworkAddUnit(uint32_t unitId, const char* manufacturer, const char* model,
                                               sim::SimFrameworkIoControlFn ioControl, void* context) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (ioControl == nullptr || findUnit(s, unitId) != nullptr) return -1;
  Unit unit;
  unit.id = unitId;
  unit.manufacturer = widen(manufacturer);
  unit.model = widen(model);
  unit.ioControl = ioControl;
  unit.context = context;
  s.units.push_back(std::move(unit));
  return 0;
}

SIM_EXPORT void ridgekitSimFrameworkReset() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  for (void* list : s.lists) std::free(list);
  s.lists.clear();
  s.units.clear();
  s.sessions.clear();
  s.faults.clear();
  s.counters = {};
  s.lastSend.clear();
}

SIM_EXPORT void ridgekitSimFrameworkFailNext(const char* entryPoint, uint32_t count) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (entryPoint != nullptr) s.faults[entryPoint] = count;
}

SIM_EXPORT void ridgekitSimFrameworkCounters(sim::SimFrameworkCounters* out) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (out != nullptr) *out = s.counters;
}

SIM_EXPORT uint32_t ridgekitSimFrameworkLastSend(uint8_t* buffer, uint32_t capacity) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  const std::size_t n = std::min<std::size_t>(capacity, s.lastSend.size());
  if (buffer != nullptr && n > 0) std::memcpy(buffer, s.lastSend.data(), n);
  return static_cast<uint32_t>(s.lastSend.size());
}
