/*
 * Implements the public C reader handle. CreateReaderHandle registers a new HandleObject whose ops
 * point at the one shared kHandleOps table, and DestroyReaderHandle unregisters and deletes it.
 * Through that table, Enumerate, Open and Close run here, and every other slot forwards to the
 * ReaderDevice the handle currently owns. Each slot runs inside TableEntry, so a thrown exception
 * becomes that slot's failure result and is recorded on the device if there is one. A handle must
 * be opened before forwarded calls reach a reader; until then they return the failure result.
 */
#include "reader/reader_handle.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "base/log.h"
#include "platform/folders.h"
#include "platform/window_message.h"
#include "reader/abi_barrier.h"
#include "reader/enumeration.h"
#include "reader/handle_registry.h"
#include "reader/reader_family.h"
#include "transport/transport_factory.h"

namespace ridgekit::reader {
namespace {

// These pin the size and field offsets of the structures that cross the public interface, so a
// layout change fails the build instead of shifting fields for the host.
static_assert(sizeof(ReaderProperties) == 40);
static_assert(sizeof(ReaderInfo) == 56 && offsetof(ReaderInfo, properties) == 20 && offsetof(ReaderInfo, gain) == 44);
static_assert(sizeof(CaptureProgress) == 16);

// Every entry of the table runs inside this barrier (see abi_barrier.h): an exception
// becomes the entry's failure result, and the device behind the handle, if there is one,
// keeps it as its last status (SetOption reports only there).
template <typename R, typename Body>
R TableEntry(const char* entry, ReaderHandle* h, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    LogCaughtException(entry);
    if (ReaderDevice* d = DeviceOf(h)) d->RecordFailure(ReaderStatusFailed);
    return FailureResult<R>();
  }
}

// The forwarding entries: one per device operation, same arguments, the handle first;
// through a handle without a reader each gives the failure result.
template <auto Operation>
struct Forward;

// The specialization deduces R and Args from the member-function pointer, so each slot gets
// exactly the device method's signature with the handle in front. A const-qualified member would
// not match and would fail to compile against the undefined primary template.
template <typename R, typename... Args, R (ReaderDevice::*Operation)(Args...)>
struct Forward<Operation> {
  static R RIDGEKIT_CALL call(ReaderHandle* h, Args... args) noexcept {
    // The lambda captures the arguments by reference, which holds because TableEntry calls it at
    // once. All forwarded slots log under the same generic entry name.
    return TableEntry<R>("a reader operation", h, [&]() -> R {
      ReaderDevice* d = DeviceOf(h);
      if (d == nullptr) return FailureResult<R>();
      return (d->*Operation)(args...);
    });
  }
};

// Not wrapped in TableEntry. DestroyReaderHandle ignores pointers the registry does not know.
void RIDGEKIT_CALL hDestroy(ReaderHandle* h) noexcept { DestroyReaderHandle(h); }
int32_t RIDGEKIT_CALL hEnumerate(ReaderHandle* h, int32_t* count, const DeviceInfo** list) noexcept {
  return TableEntry<int32_t>("Enumerate", h, [&] { return EnumerateReaders(h, count, list); });
}
int32_t RIDGEKIT_CALL hOpen(ReaderHandle* h, int32_t index, int32_t reserved) noexcept {
  return TableEntry<int32_t>("Open", h, [&] { return OpenReader(h, index, reserved); });
}
int32_t RIDGEKIT_CALL hClose(ReaderHandle* h) noexcept {
  return TableEntry<int32_t>("Close", h, [&] { return CloseReader(h); });
}

// Positional aggregate initialization, so the order must match the fields of ReaderHandleOps. Two
// slots with the same signature swapped would still compile and call the wrong operation.
constexpr ReaderHandleOps kHandleOps = {
    hDestroy,
    hEnumerate,
    hOpen,
    hClose,
    Forward<&ReaderDevice::CaptureImage>::call,
    Forward<&ReaderDevice::GetLastStatus>::call,
    Forward<&ReaderDevice::GetProperties>::call,
    Forward<&ReaderDevice::ShowCaptureDialog>::call,
    Forward<&ReaderDevice::SendCommand20>::call,
    Forward<&ReaderDevice::SetExposure>::call,
    Forward<&ReaderDevice::SetLevel>::call,
    Forward<&ReaderDevice::SetValue16>::call,
    Forward<&ReaderDevice::Unsupported10>::call,
    Forward<&ReaderDevice::SetSensorActive>::call,
    Forward<&ReaderDevice::Unsupported12>::call,
    Forward<&ReaderDevice::SetGain>::call,
    Forward<&ReaderDevice::Unsupported14>::call,
    Forward<&ReaderDevice::Unsupported15>::call,
    Forward<&ReaderDevice::SetOption>::call,
    Forward<&ReaderDevice::GetOption>::call,
    Forward<&ReaderDevice::Unsupported18>::call,
    Forward<&ReaderDevice::SetCallback>::call,
    Forward<&ReaderDevice::Unsupported20>::call,
    Forward<&ReaderDevice::CaptureLoopToWindow>::call,
    Forward<&ReaderDevice::CaptureLoopToContext>::call,
    Forward<&ReaderDevice::CaptureLoopDefault>::call,
    Forward<&ReaderDevice::Unsupported24>::call,
    Forward<&ReaderDevice::GetReaderInfo>::call,
    Forward<&ReaderDevice::Unsupported28>::call,
    Forward<&ReaderDevice::Unsupported29>::call,
    Forward<&ReaderDevice::Unsupported30>::call,
    Forward<&ReaderDevice::StartFingerEvents>::call,
    Forward<&ReaderDevice::CommitSettings>::call,
    Forward<&ReaderDevice::GetImageAtResolution>::call,
    Forward<&ReaderDevice::ResolutionOperation>::call,
    Forward<&ReaderDevice::Unsupported35>::call,
    Forward<&ReaderDevice::DeviceParameter>::call,
    Forward<&ReaderDevice::ReportSizeForResolution>::call,
    Forward<&ReaderDevice::Unsupported38>::call,
};

// The host's sink has the public calling convention; the platform calls this adapter.
std::atomic<WindowMessageSink> gHostSink{nullptr};
// The sink is loaded on every message, so a sink stored or cleared later is used from the next
// message on. sinkData is passed through exactly as the platform hands it over.
void forwardMessage(void* sinkData, platform::WindowHandle window, uint32_t message, uintptr_t first,
                    uintptr_t second) noexcept {
  if (WindowMessageSink sink = gHostSink.load()) sink(sinkData, window, message, first, second);
}

}  // namespace

ReaderDevice* DeviceOf(ReaderHandle* handle) {
  // The cast relies on every non-null handle having been made by CreateReaderHandle as a
  // HandleObject.
  return handle == nullptr ? nullptr : static_cast<HandleObject*>(handle)->device.get();
}

int32_t EnumerateReaders(ReaderHandle* handle, int32_t* count, const DeviceInfo** list) {
  // With a reader open, the device answers itself. Otherwise a fresh enumeration runs. Either
  // output pointer may be null, and the result is Ok in every branch.
  if (ReaderDevice* d = DeviceOf(handle)) {
    d->Enumerate(count, list);
    return ReaderStatusOk;
  }
  const int32_t found = RunEnumeration();
  if (count != nullptr) *count = found;
  if (list != nullptr) *list = EnumerationList();
  return ReaderStatusOk;
}

int32_t OpenReader(ReaderHandle* handle, int32_t index, int32_t reserved) {
  if (handle == nullptr) return ReaderStatusFailed;
  auto* h = static_cast<HandleObject*>(handle);
  // The device is reset before any probing, so a failed open leaves the handle with no device even
  // if one was open before.
  h->device.reset();  // the old device's destruction closes its reader
  auto transport = transport::CreateTransport();
  if (!transport) return ReaderStatusNotFound;
  transport::TransportDescription description{};
  // A negative index names no reader slot: it means any reader, as indices above 9 do.
  const uint32_t probeIndex = index < 0 ? static_cast<uint32_t>(AnyReaderIndex) : static_cast<uint32_t>(index);
  if (Probe(*transport, probeIndex, &description) != ReaderStatusOk) {
    RIDGEKIT_LOG(Reader, Info, "open index %d: no reader opens there", static_cast<int>(index));
    return ReaderStatusNotFound;
  }
  // A probed device that is not of the supported vendor/product family is refused before any
  // device object is built.
  if (!IsFamilyReader(description.vendorId, description.productId)) {
    RIDGEKIT_LOG(Reader, Info, "open index %d: vendor 0x%04x product 0x%04x is not a reader of the family",
                 static_cast<int>(index), static_cast<unsigned>(description.vendorId),
                 static_cast<unsigned>(description.productId));
    return ReaderStatusNotFound;
  }
  h->device = CreateReaderDevice(std::move(transport), description);
  if (!h->device) return ReaderStatusNotFound;
  // The device stays stored even when its Open fails, so later forwarded calls still reach it and
  // can report its status.
  const int32_t opened = h->device->Open(index, reserved);
  RIDGEKIT_LOG(Reader, Info, "open index %d (transport index %u): status %d", static_cast<int>(index),
               static_cast<unsigned>(description.index), static_cast<int>(opened));
  return opened;
}

int32_t CloseReader(ReaderHandle* handle) {
  // Closing a null handle or a handle with no device is a no-op returning Ok. Unlike destroy, this
  // runs the device's Close before releasing it.
  if (handle == nullptr) return ReaderStatusOk;
  auto* h = static_cast<HandleObject*>(handle);
  if (h->device) {
    h->device->Close();
    h->device.reset();
  }
  return ReaderStatusOk;
}

}  // namespace ridgekit::reader

using ridgekit::reader::HandleObject;
using ridgekit::reader::HandleRegistry;

extern "C" {

RIDGEKIT_API int32_t RIDGEKIT_CALL CreateReaderHandle(uint32_t tag, ReaderHandle** handle) {
  // *handle is cleared before any check, so every failure leaves the caller with null.
  if (handle == nullptr) return ReaderStatusInvalidArgument;
  *handle = nullptr;
  // 1: the handle cannot be made (no memory, or ReaderHandleCapacity handles live).
  constexpr int32_t kNotCreated = 1;
  // For example, with ReaderHandleCapacity handles already registered, the next call returns 1
  // without allocating.
  if (HandleRegistry::instance().count() >= ReaderHandleCapacity) return kNotCreated;
  std::unique_ptr<HandleObject> h;
  try {
    h = std::make_unique<HandleObject>();
  } catch (...) {
    return kNotCreated;
  }
  h->ops = &ridgekit::reader::kHandleOps;
  h->tag = tag;
  // The registry records the raw pointer, and ownership passes to the caller. Only
  // DestroyReaderHandle reclaims it.
  HandleRegistry::instance().add(h.get());
  *handle = h.release();
  return ReaderStatusOk;
}

RIDGEKIT_API int32_t RIDGEKIT_CALL DestroyReaderHandle(ReaderHandle* handle) {
  // A pointer already destroyed, or never created here, is not in the registry and returns Ok
  // untouched, so destroying twice deletes once.
  if (handle == nullptr || !HandleRegistry::instance().remove(handle)) return ReaderStatusOk;
  delete static_cast<HandleObject*>(handle);  // destroys the device without its close operation
  return ReaderStatusOk;
}

RIDGEKIT_API void RIDGEKIT_CALL SetDocumentsFolders(const char* userDocuments, const char* commonDocuments) {
  using ridgekit::platform::Folder;
  ridgekit::reader::Guarded<void>("SetDocumentsFolders", [&] {
    const auto value = [](const char* path) {
      // A null path becomes std::nullopt for that folder's override.
      return path != nullptr ? std::optional<std::string>(path) : std::nullopt;
    };
    ridgekit::platform::setFolderOverride(Folder::UserDocuments, value(userDocuments));
    ridgekit::platform::setFolderOverride(Folder::CommonDocuments, value(commonDocuments));
  });
}

RIDGEKIT_API void RIDGEKIT_CALL SetWindowMessageSink(WindowMessageSink sink, void* sinkData) {
  ridgekit::reader::Guarded<void>("SetWindowMessageSink", [&] {
    // The sink is stored before the adapter is registered, so the adapter never runs before a sink
    // is in place. A null sink unregisters the adapter entirely.
    ridgekit::reader::gHostSink.store(sink);
    ridgekit::platform::setMessageSink(sink != nullptr ? ridgekit::reader::forwardMessage : nullptr, sinkData);
  });
}

}  // extern "C"
