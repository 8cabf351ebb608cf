#include "transport/framework_transport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>

#include "base/log.h"
#include "platform/io_control_codes.h"
#include "transport/framework_constants.h"
#include "transport/framework_probe.h"
#include "transport/transport_codes.h"

namespace ridgekit::transport {
namespace {

constexpr std::size_t kFrameworkHeaderSize = 20;
constexpr std::size_t kFrameworkDataOffset = 16;
constexpr std::size_t kFrameworkLengthOffset = 12;
// A write with data takes 19 + length bytes (at least the 20 of the plain header).
constexpr std::size_t kFrameworkHeaderBase = 19;

platform::FrameworkEntryPoints entries() { return platform::frameworkEntryPoints(); }

}  // namespace

std::vector<uint8_t> encodeFrameworkControlHeader(const ControlRequest& request) {
  const bool writeWithData = (request.direction & 0xFF) == kDirectionWrite && request.length > 0;
  const std::size_t size = writeWithData ? kFrameworkHeaderBase + std::size_t{request.length} : kFrameworkHeaderSize;
  std::vector<uint8_t> buffer;
  try {
    buffer.assign(size, 0);
  } catch (const std::bad_alloc&) {
    return {};
  }
  const auto direct = encodeControlHeader(request);
  std::copy(direct.begin(), direct.end(), buffer.begin());
  if (writeWithData) {
    const uint32_t length = request.length;
    for (std::size_t i = 0; i < 4; ++i) buffer[kFrameworkLengthOffset + i] = static_cast<uint8_t>(length >> (8 * i));
    if (request.data != nullptr) std::memcpy(buffer.data() + kFrameworkDataOffset, request.data, length);
  }
  return buffer;
}

FrameworkTransport::FrameworkTransport() : DeviceTransport(true) {
  std::u16string_view(kFrameworkModelText).copy(modelText_, std::size(modelText_) - 1);
  std::snprintf(mutexBaseName_, sizeof mutexBaseName_, "%s", kFrameworkMutexBaseName);
  ProbeFramework(&bound_);
}

FrameworkTransport::~FrameworkTransport() {
  handle_ = platform::kInvalidNodeHandle;
  closeSession();
  Release();
  unitMutex_.reset();  // releases the mutex if still held, and closes it
  if (bound_) platform::unbindFramework();
}

void FrameworkTransport::closeSession() {
  if (session_ == 0) return;
  const auto fw = entries();
  if (fw.closeSession != nullptr) fw.closeSession(session_);
  session_ = 0;
}

std::string FrameworkTransport::mutexName() const { return unitMutex_ ? unitMutex_->name : ""; }

bool FrameworkTransport::holdsMutex() const { return unitMutex_ && unitMutex_->handle && unitMutex_->handle->held(); }

void FrameworkTransport::replaceMutex(uint16_t index) {
  unitMutex_.reset();  // releases the old mutex if held, and closes it
  std::unique_ptr<UnitMutex> record;
  try {
    record = std::make_unique<UnitMutex>();
  } catch (const std::bad_alloc&) {
    RIDGEKIT_LOG(Transport, Error, "framework: no memory for the mutex record; every claim reports busy");
    return;  // no record: no mutex, and every claim reports busy
  }
  // Written with a bound of 256 bytes; the fixed texts leave plenty of room.
  const int written = std::snprintf(record->name, sizeof record->name, kFrameworkMutexPattern, kFrameworkMutexPrefix,
                                    mutexBaseName_, static_cast<unsigned>(index));
  if (written < 0) return;
  // Opens the mutex of that name, or creates it (not owned) when nobody has yet. Owned
  // per thread: the thread holding the reader may open it again (enumeration
  // through an opened reader probes every index) without waiting for itself.
  std::unique_ptr<platform::NamedMutex> mutex;
  try {
    mutex = std::make_unique<platform::NamedMutex>(record->name, platform::MutexOwnership::PerThread);
  } catch (const std::bad_alloc&) {
    // No mutex: every claim reports busy.
  }
  if (mutex && mutex->valid()) record->handle = std::move(mutex);
  if (!record->handle) RIDGEKIT_LOG(Transport, Warn, "framework: the mutex %s did not open", record->name);
  unitMutex_ = std::move(record);
}

int32_t FrameworkTransport::Connect(uint16_t index, uint32_t /*reserved*/) {
  if (session_ != 0) Disconnect();
  const auto fw = entries();
  bool ok = true;
  if (fw.openSession != nullptr) {
    platform::FrameworkSession session = 0;
    ok = fw.openSession(platform::kFrameworkFactorFingerprint, platform::kFrameworkPoolSystem,
                        platform::kFrameworkFlagsDefault, nullptr, 0, platform::kFrameworkDatabaseDefault,
                        &session) >= 0;
    if (ok) session_ = session;
  }
  bool selected = false;
  uint32_t unit = kNoUnit;
  platform::FrameworkUnitSchema* units = nullptr;
  std::size_t count = 0;
  if (ok && fw.enumUnits != nullptr && fw.enumUnits(platform::kFrameworkFactorFingerprint, &units, &count) >= 0 &&
      units != nullptr) {
    for (std::size_t i = 0; i < count && !selected; ++i) {
      if (!isFamilyUnit(units[i], modelText_)) continue;
      // Unsigned: unit identifier 0 wraps round to a large number and maps to index 5.
      if ((units[i].unitId - 1u) % kUnitIndexModulus == index) {
        selected = true;
        unit = units[i].unitId;
      }
    }
    if (fw.free != nullptr) fw.free(units);
  }
  if (!selected) {
    RIDGEKIT_LOG(Transport, Debug, "framework: no unit of the family at index %u%s", static_cast<unsigned>(index),
                 ok ? "" : " (no session)");
    Disconnect();
    return kDriverFailed;
  }
  RIDGEKIT_LOG(Transport, Info, "framework: unit %u selected for index %u", static_cast<unsigned>(unit),
               static_cast<unsigned>(index));
  readerIndex_ = index;
  unitId_ = unit;
  replaceMutex(index);
  handle_ = 0;
  return kTransportOk;
}

int32_t FrameworkTransport::OpenReader(uint16_t index, bool keepClaimed) {
  const int32_t connected = Connect(index, 0);
  if (connected != kTransportOk) return connected;
  const int32_t claimed = Claim();
  if (claimed != kTransportOk) {
    handle_ = platform::kInvalidNodeHandle;
    closeSession();
    Release();
    return claimed;
  }
  identity_.index = index;
  RefreshIdentity();
  if (!keepClaimed) Release();
  return kTransportOk;
}

int32_t FrameworkTransport::Disconnect() {
  handle_ = platform::kInvalidNodeHandle;
  closeSession();
  Release();
  // A closed transport reports no identity, as the direct transport does.
  clearIdentity();
  return kTransportOk;
}

int32_t FrameworkTransport::Claim() {
  if (claimCount_ > 0) {
    ++claimCount_;
    return kTransportOk;
  }
  if (!unitMutex_ || !unitMutex_->handle) return kClaimedByOther;
  platform::NamedMutex& mutex = *unitMutex_->handle;
  const platform::MutexWait wait = mutex.lock(kClaimWaitMs);
  if (wait == platform::MutexWait::Abandoned) {
    // The previous holder died holding the reader. Report busy as for any other
    // wait that did not end cleanly, but hand the mutex back at once: kept, it
    // would lock every other user out until this process ends.
    mutex.unlock();
    RIDGEKIT_LOG(Transport, Warn, "framework claim: the mutex's last holder ended without giving it back");
    return kClaimedByOther;
  }
  if (wait != platform::MutexWait::Acquired) {
    RIDGEKIT_LOG(Transport, Warn, "framework claim: another user holds the reader");
    return kClaimedByOther;
  }
  const auto fw = entries();
  if (fw.lockUnit != nullptr) {
    if (fw.lockUnit(session_, unitId_) < 0) {
      mutex.unlock();
      RIDGEKIT_LOG(Transport, Warn, "framework claim: the unit lock was refused");
      return kDriverFailed;
    }
    unitLocked_ = true;
  }
  claimCount_ = 1;
  return kTransportOk;
}

int32_t FrameworkTransport::Release() {
  // Only a claim this transport holds is given back: releasing without one must
  // not unlock the unit or free the mutex for someone else's claim.
  if (claimCount_ <= 0) {
    claimCount_ = 0;
    return kTransportOk;
  }
  if (--claimCount_ > 0) return kTransportOk;
  if (unitLocked_) {
    const auto fw = entries();
    if (fw.unlockUnit != nullptr) fw.unlockUnit(session_, unitId_);  // the result is not examined
    unitLocked_ = false;
  }
  if (unitMutex_ && unitMutex_->handle) unitMutex_->handle->unlock();
  return kTransportOk;
}

int32_t FrameworkTransport::ReadImage(uint8_t* buffer, int32_t size, bool variant) {
  return DeviceTransport::ReadImage(buffer, size, variant);
}

bool FrameworkTransport::IoControl(platform::NodeHandle /*node*/, uint32_t code, const void* input, uint32_t inputSize,
                                   void* output, uint32_t outputSize, uint32_t* bytesReturned, void* /*reserved*/) {
  const uint32_t* control = frameworkControlCodeFor(code);
  // Driver calls the framework's adapter has no use for succeed at once.
  if (session_ != 0 && control == nullptr) return true;
  if (Claim() != kTransportOk) return false;

  uint8_t zeroInput = 0;
  uint8_t scratchOutput = 0;
  if (input == nullptr) {
    input = &zeroInput;
    inputSize = 1;
  }
  if (output == nullptr) {
    output = &scratchOutput;
    outputSize = 1;
  }
  bool ok = true;
  const auto fw = entries();
  if (fw.controlUnit != nullptr) {
    std::size_t received = 0;
    uint32_t operationStatus = 0;
    ok = fw.controlUnit(session_, unitId_, platform::kFrameworkComponentSensor, control != nullptr ? *control : 0,
                        static_cast<const uint8_t*>(input), inputSize, static_cast<uint8_t*>(output), outputSize,
                        &received, &operationStatus) >= 0;
    if (ok && bytesReturned != nullptr) {
      *bytesReturned = static_cast<uint32_t>(std::min<std::size_t>(received, std::numeric_limits<uint32_t>::max()));
    }
  } else if (bytesReturned != nullptr) {
    *bytesReturned = 0;
  }
  const int32_t released = Release();
  return ok && released == kTransportOk;
}

bool FrameworkTransport::ControlTransfer(const ControlRequest& request) {
  const std::vector<uint8_t> header = encodeFrameworkControlHeader(request);
  if (header.empty()) return false;
  if (handle_ == platform::kInvalidNodeHandle) return true;  // closed: nothing sent, reported as success
  uint32_t returned = 0;
  return IoControl(handle_, platform::kIoctlControlRequest, header.data(), static_cast<uint32_t>(header.size()),
                   request.data, request.length, &returned, nullptr);
}

}  // namespace ridgekit::transport
