#include "reader/reader_handle.h"

#include <atomic>
#include <cstddef>
#include <new>
#include <optional>
#include <string>

#include "platform/folders.h"
#include "platform/window_message.h"
#include "reader/enumeration.h"
#include "reader/handle_registry.h"
#include "reader/reader_family.h"
#include "transport/transport_factory.h"

namespace ridgekit::reader {
namespace {

static_assert(sizeof(ReaderProperties) == 40);
static_assert(sizeof(ReaderInfo) == 56 && offsetof(ReaderInfo, properties) == 20 && offsetof(ReaderInfo, gain) == 44);
static_assert(sizeof(CaptureProgress) == 16);

constexpr int32_t kEmpty = ReaderStatusFailed;  // the answer of every forwarded call through an empty handle

// --- The table's entries: each forwards to the device's operation of the same name. ---------

void RIDGEKIT_CALL hDestroy(ReaderHandle* h) { DestroyReaderHandle(h); }
int32_t RIDGEKIT_CALL hEnumerate(ReaderHandle* h, int32_t* count, const DeviceInfo** list) {
  return EnumerateReaders(h, count, list);
}
int32_t RIDGEKIT_CALL hOpen(ReaderHandle* h, int32_t index, int32_t reserved) { return OpenReader(h, index, reserved); }
int32_t RIDGEKIT_CALL hClose(ReaderHandle* h) { return CloseReader(h); }

int32_t RIDGEKIT_CALL hCaptureImage(ReaderHandle* h, uint8_t* buffer) {
  ReaderDevice* d = DeviceOf(h);
  return d != nullptr ? d->CaptureImage(buffer) : kEmpty;
}
int32_t RIDGEKIT_CALL hGetLastStatus(ReaderHandle* h) {
  ReaderDevice* d = DeviceOf(h);
  return d != nullptr ? d->GetLastStatus() : kEmpty;
}
int32_t RIDGEKIT_CALL hGetProperties(ReaderHandle* h, ReaderProperties* out) {
  ReaderDevice* d = DeviceOf(h);
  return d != nullptr ? d->GetProperties(out) : kEmpty;
}
int32_t RIDGEKIT_CALL hShowCaptureDialog(ReaderHandle* h, void* parent) {
  ReaderDevice* d = DeviceOf(h);
  return d != nullptr ? d->ShowCaptureDialog(parent) : kEmpty;
}
int32_t RIDGEKIT_CALL hSendCommand20(ReaderHandle* h) {
  ReaderDevice* d = DeviceOf(h);
  return d != nullptr ? d->SendCommand20() : kEmpty;
}
int32_t RIDGEKIT_CALL hSetExposure(ReaderHandle* h, uint32_t value, uint32_t unused) {
  ReaderDevice* d = DeviceOf(h);
  return d != nullptr ? d->SetExposure(value, unused) : kEmpty;
}
int32_t RIDGEKIT_CALL hSetLevel(ReaderHandle* h, int32_t level) {
  ReaderDevice* d = DeviceOf(h);
  return d != nullptr ? d->SetLevel(level) : kEmpty;
}
int32_t RIDGEKIT_CALL hSetValue16(ReaderHandle* h, int32_t value) {
  ReaderDevice* d = DeviceOf(h);
  return d != nullptr ? d->SetValue16(value) : kEmpty;
}
int32_t RIDGEKIT_CALL hUnsupported10(ReaderHandle* h, intptr_t a) {
  ReaderDevice* d = DeviceOf(h);
  return d != nullptr ? d->Unsupported10(a) : kEmpty;
}
int32_t RIDGEKIT_CALL hSetSensorActive(ReaderHandle* h, int32_t on) {
  ReaderDevice* d = DeviceOf(h);
  return d != nullptr ? d->SetSensorActive(on) : kEmpty;
}
int32_t RIDGEKIT_CALL hUnsupported12(ReaderHandle* h, intptr_t a, intptr_t b) {
  ReaderDevice* d = DeviceOf(h);
  return d != nullptr ? d->Unsupported12(a, b) : kEmpty;
}
int32_t RIDGEKIT_CALL hSetGain(ReaderHandle* h, int32_t gain) {
  ReaderDevice* d = DeviceOf(h);
  return d != nullptr ? d->SetGain(gain) : kEmpty;
}
int32_t RIDGEKIT_CALL hUnsupported14(ReaderHandle* h, intptr_t a) {
  ReaderDevice* d = DeviceOf(h);
  return d != nullptr ? d->Unsupported14(a) : kEmpty;
}
int32_t RIDGEKIT_CALL hUnsupported15(ReaderHandle* h, intptr_t a) {
  ReaderDevice* d = DeviceOf(h);
  return d != nullptr ? d->Unsupported15(a) : kEmpty;
}
void RIDGEKIT_CALL hSetOption(ReaderHandle* h, uint8_t type, uint8_t value) {
  if (ReaderDevice* d = DeviceOf(h)) d->SetOption(type, value);
}
uint8_t RIDGEKIT_CALL hGetOption(ReaderHandle* h, uint8_t type) {
  ReaderDevice* d = DeviceOf(h);
  return d != nullptr ? d->GetOption(type) : static_cast<uint8_t>(kEmpty);
}
int32_t RIDGEKIT_CALL hUnsupported18(ReaderHandle* h, intptr_t a) {
  ReaderDevice* d = DeviceOf(h);
  return d != nullptr ? d->Unsupported18(a) : kEmpty;
}
int32_t RIDGEKIT_CALL hSetCallback(ReaderHandle* h, int32_t kind, ReaderCallback function, void* userData) {
  ReaderDevice* d = DeviceOf(h);
  return d != nullptr ? d->SetCallback(kind, function, userData) : kEmpty;
}
int32_t RIDGEKIT_CALL hUnsupported20(ReaderHandle* h) {
  ReaderDevice* d = DeviceOf(h);
  return d != nullptr ? d->Unsupported20() : kEmpty;
}
int32_t RIDGEKIT_CALL hCaptureLoopToWindow(ReaderHandle* h, uint8_t* buffer, uint32_t limit, void* window,
                                           int32_t threshold) {
  ReaderDevice* d = DeviceOf(h);
  return d != nullptr ? d->CaptureLoopToWindow(buffer, limit, window, threshold) : kEmpty;
}
int32_t RIDGEKIT_CALL hCaptureLoopToContext(ReaderHandle* h, uint8_t* buffer, uint32_t limit, void* context,
                                            const ReaderRect* rect, int32_t threshold) {
  ReaderDevice* d = DeviceOf(h);
  return d != nullptr ? d->CaptureLoopToContext(buffer, limit, context, rect, threshold) : kEmpty;
}
int32_t RIDGEKIT_CALL hCaptureLoopDefault(ReaderHandle* h, uint8_t* buffer, uint32_t limit, void* window) {
  ReaderDevice* d = DeviceOf(h);
  return d != nullptr ? d->CaptureLoopDefault(buffer, limit, window) : kEmpty;
}
int32_t RIDGEKIT_CALL hUnsupported24(ReaderHandle* h) {
  ReaderDevice* d = DeviceOf(h);
  return d != nullptr ? d->Unsupported24() : kEmpty;
}
int32_t RIDGEKIT_CALL hGetReaderInfo(ReaderHandle* h, int32_t type, void* record) {
  ReaderDevice* d = DeviceOf(h);
  return d != nullptr ? d->GetReaderInfo(type, record) : kEmpty;
}
int32_t RIDGEKIT_CALL hUnsupported28(ReaderHandle* h, intptr_t a, intptr_t b) {
  ReaderDevice* d = DeviceOf(h);
  return d != nullptr ? d->Unsupported28(a, b) : kEmpty;
}
int32_t RIDGEKIT_CALL hUnsupported29(ReaderHandle* h, intptr_t a, intptr_t b) {
  ReaderDevice* d = DeviceOf(h);
  return d != nullptr ? d->Unsupported29(a, b) : kEmpty;
}
int32_t RIDGEKIT_CALL hUnsupported30(ReaderHandle* h, intptr_t a, intptr_t b) {
  ReaderDevice* d = DeviceOf(h);
  return d != nullptr ? d->Unsupported30(a, b) : kEmpty;
}
int32_t RIDGEKIT_CALL hStartFingerEvents(ReaderHandle* h, int32_t start, void* window, intptr_t reserved) {
  ReaderDevice* d = DeviceOf(h);
  return d != nullptr ? d->StartFingerEvents(start, window, reserved) : kEmpty;
}
int32_t RIDGEKIT_CALL hCommitSettings(ReaderHandle* h) {
  ReaderDevice* d = DeviceOf(h);
  return d != nullptr ? d->CommitSettings() : kEmpty;
}
int32_t RIDGEKIT_CALL hGetImageAtResolution(ReaderHandle* h, int32_t dpi, int32_t size, uint8_t* buffer) {
  ReaderDevice* d = DeviceOf(h);
  return d != nullptr ? d->GetImageAtResolution(dpi, size, buffer) : kEmpty;
}
int32_t RIDGEKIT_CALL hResolutionOperation(ReaderHandle* h, int32_t dpi, intptr_t a, intptr_t b) {
  ReaderDevice* d = DeviceOf(h);
  return d != nullptr ? d->ResolutionOperation(dpi, a, b) : kEmpty;
}
int32_t RIDGEKIT_CALL hUnsupported35(ReaderHandle* h, intptr_t a, intptr_t b) {
  ReaderDevice* d = DeviceOf(h);
  return d != nullptr ? d->Unsupported35(a, b) : kEmpty;
}
int32_t RIDGEKIT_CALL hDeviceParameter(ReaderHandle* h, uint32_t id, void* value) {
  ReaderDevice* d = DeviceOf(h);
  return d != nullptr ? d->DeviceParameter(id, value) : kEmpty;
}
int32_t RIDGEKIT_CALL hReportSizeForResolution(ReaderHandle* h, int32_t dpi, int32_t* width, int32_t* height) {
  ReaderDevice* d = DeviceOf(h);
  return d != nullptr ? d->ReportSizeForResolution(dpi, width, height) : kEmpty;
}
int32_t RIDGEKIT_CALL hUnsupported38(ReaderHandle* h, intptr_t a, intptr_t b, intptr_t c) {
  ReaderDevice* d = DeviceOf(h);
  return d != nullptr ? d->Unsupported38(a, b, c) : kEmpty;
}

constexpr ReaderHandleOps kHandleOps = {
    hDestroy,
    hEnumerate,
    hOpen,
    hClose,
    hCaptureImage,
    hGetLastStatus,
    hGetProperties,
    hShowCaptureDialog,
    hSendCommand20,
    hSetExposure,
    hSetLevel,
    hSetValue16,
    hUnsupported10,
    hSetSensorActive,
    hUnsupported12,
    hSetGain,
    hUnsupported14,
    hUnsupported15,
    hSetOption,
    hGetOption,
    hUnsupported18,
    hSetCallback,
    hUnsupported20,
    hCaptureLoopToWindow,
    hCaptureLoopToContext,
    hCaptureLoopDefault,
    hUnsupported24,
    hGetReaderInfo,
    hUnsupported28,
    hUnsupported29,
    hUnsupported30,
    hStartFingerEvents,
    hCommitSettings,
    hGetImageAtResolution,
    hResolutionOperation,
    hUnsupported35,
    hDeviceParameter,
    hReportSizeForResolution,
    hUnsupported38,
};

// The host's sink has the public calling convention; the platform calls this adapter.
std::atomic<WindowMessageSink> gHostSink{nullptr};
void forwardMessage(void* sinkData, platform::WindowHandle window, uint32_t message, uintptr_t first,
                    uintptr_t second) {
  if (WindowMessageSink sink = gHostSink.load()) sink(sinkData, window, message, first, second);
}

}  // namespace

ReaderDevice* DeviceOf(ReaderHandle* handle) {
  return handle == nullptr ? nullptr : static_cast<HandleObject*>(handle)->device.get();
}

int32_t EnumerateReaders(ReaderHandle* handle, int32_t* count, const DeviceInfo** list) {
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
  h->device.reset();  // the old device's destruction closes its reader
  auto transport = transport::CreateTransport();
  if (!transport) return ReaderStatusNotFound;
  transport::TransportDescription description{};
  // A negative index names no reader slot: it means any reader, as indices above 9 do.
  const uint32_t probeIndex = index < 0 ? static_cast<uint32_t>(AnyReaderIndex) : static_cast<uint32_t>(index);
  if (Probe(*transport, probeIndex, &description) != ReaderStatusOk ||
      !IsFamilyReader(description.vendorId, description.productId)) {
    return ReaderStatusNotFound;
  }
  h->device = CreateReaderDevice(std::move(transport), description);
  if (!h->device) return ReaderStatusNotFound;
  return h->device->Open(index, reserved);
}

int32_t CloseReader(ReaderHandle* handle) {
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
  if (handle == nullptr) return ReaderStatusInvalidArgument;
  *handle = nullptr;
  if (HandleRegistry::instance().count() >= ReaderHandleCapacity) return 1;
  auto* h = new (std::nothrow) HandleObject();
  if (h == nullptr) return 1;
  h->ops = &ridgekit::reader::kHandleOps;
  h->tag = tag;
  HandleRegistry::instance().add(h);
  *handle = h;
  return ReaderStatusOk;
}

RIDGEKIT_API int32_t RIDGEKIT_CALL DestroyReaderHandle(ReaderHandle* handle) {
  if (handle == nullptr || !HandleRegistry::instance().remove(handle)) return ReaderStatusOk;
  delete static_cast<HandleObject*>(handle);  // destroys the device without its close operation
  return ReaderStatusOk;
}

RIDGEKIT_API void RIDGEKIT_CALL SetDocumentsFolders(const char* userDocuments, const char* commonDocuments) {
  using ridgekit::platform::Folder;
  const auto value = [](const char* path) { return path != nullptr ? std::optional<std::string>(path) : std::nullopt; };
  ridgekit::platform::setFolderOverride(Folder::UserDocuments, value(userDocuments));
  ridgekit::platform::setFolderOverride(Folder::CommonDocuments, value(commonDocuments));
}

RIDGEKIT_API void RIDGEKIT_CALL SetWindowMessageSink(WindowMessageSink sink, void* sinkData) {
  ridgekit::reader::gHostSink.store(sink);
  ridgekit::platform::setMessageSink(sink != nullptr ? ridgekit::reader::forwardMessage : nullptr, sinkData);
}

}  // extern "C"
