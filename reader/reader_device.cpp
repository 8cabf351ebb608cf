/*
 * Gives the base reader device its behaviour. Every numbered operation defined here except
 * GetLastStatus and GetOption stores and returns ReaderStatusNotSupported. The device owns its
 * transport and a finger event worker made with this device as its finger-state source, and the
 * destructor stops the worker before closing the transport. ClaimDevice pauses the worker, claims
 * the transport and recovers from a reader reset; ReleaseDevice gives both back, and DeviceClaim
 * pairs the two calls for a scope.
 */
#include "reader/reader_device.h"

#include "base/log.h"
#include "reader/enumeration.h"
#include "reader/status_codes.h"
#include "transport/transport_codes.h"

namespace ridgekit::reader {

// worker_ is declared after transport_ and description_, so both are already set when the worker
// is made.
ReaderDevice::ReaderDevice(std::unique_ptr<transport::DeviceTransport> transport,
                           const transport::TransportDescription& d)
    : transport_(std::move(transport)), description_(d), worker_(std::make_unique<FingerEventWorker>(this)) {}

ReaderDevice::~ReaderDevice() {
  // The worker is stopped before the transport is closed, so it no longer runs when the reader
  // goes away.
  worker_->StopWorker();
  if (transport_) transport_->CloseReader();
}

// Always false: the base device never reports a finger change and leaves the state untouched.
bool ReaderDevice::PollFingerChange(int32_t*, const std::atomic<bool>&) { return false; }

void ReaderDevice::ResumeAfterPause() {
  if (transport_) transport_->ResumeAfterPause();
}

int32_t ReaderDevice::Open(int32_t, int32_t) { return notSupported(); }
int32_t ReaderDevice::CaptureImage(uint8_t*) { return notSupported(); }
int32_t ReaderDevice::GetLastStatus() { return lastStatus_; }
int32_t ReaderDevice::GetProperties(ReaderProperties*) { return notSupported(); }
int32_t ReaderDevice::SendCommand20() { return notSupported(); }
int32_t ReaderDevice::SetExposure(uint32_t, uint32_t) { return notSupported(); }
int32_t ReaderDevice::SetLevel(int32_t) { return notSupported(); }
int32_t ReaderDevice::SetValue16(int32_t) { return notSupported(); }
int32_t ReaderDevice::Unsupported10(intptr_t) { return notSupported(); }
int32_t ReaderDevice::SetSensorActive(int32_t) { return notSupported(); }
int32_t ReaderDevice::Unsupported12(intptr_t, intptr_t) { return notSupported(); }
int32_t ReaderDevice::SetGain(int32_t) { return notSupported(); }
int32_t ReaderDevice::Unsupported14(intptr_t) { return notSupported(); }
int32_t ReaderDevice::Unsupported15(intptr_t) { return notSupported(); }
// Records ReaderStatusNotSupported as the last status, but has no return value to report it.
void ReaderDevice::SetOption(uint8_t, uint8_t) { notSupported(); }
uint8_t ReaderDevice::GetOption(uint8_t) { return 255; }  // the answer for an unknown option type
int32_t ReaderDevice::Unsupported18(intptr_t) { return notSupported(); }
int32_t ReaderDevice::SetCallback(int32_t, ReaderCallback, void*) { return notSupported(); }
int32_t ReaderDevice::Unsupported20() { return notSupported(); }
int32_t ReaderDevice::CaptureLoopToWindow(uint8_t*, uint32_t, void*, int32_t) { return notSupported(); }
int32_t ReaderDevice::CaptureLoopToContext(uint8_t*, uint32_t, void*, const ReaderRect*, int32_t) {
  return notSupported();
}
int32_t ReaderDevice::CaptureLoopDefault(uint8_t*, uint32_t, void*) { return notSupported(); }
int32_t ReaderDevice::Unsupported24() { return notSupported(); }
int32_t ReaderDevice::Close() { return notSupported(); }
int32_t ReaderDevice::Enumerate(int32_t*, const DeviceInfo**) { return notSupported(); }
int32_t ReaderDevice::GetReaderInfo(int32_t, void*) { return notSupported(); }
int32_t ReaderDevice::Unsupported28(intptr_t, intptr_t) { return notSupported(); }
int32_t ReaderDevice::Unsupported29(intptr_t, intptr_t) { return notSupported(); }
int32_t ReaderDevice::Unsupported30(intptr_t, intptr_t) { return notSupported(); }
int32_t ReaderDevice::StartFingerEvents(int32_t, void*, intptr_t) { return notSupported(); }
int32_t ReaderDevice::CommitSettings() { return notSupported(); }
int32_t ReaderDevice::GetImageAtResolution(int32_t, int32_t, uint8_t*) { return notSupported(); }
int32_t ReaderDevice::ResolutionOperation(int32_t, intptr_t, intptr_t) { return notSupported(); }
int32_t ReaderDevice::Unsupported35(intptr_t, intptr_t) { return notSupported(); }
int32_t ReaderDevice::DeviceParameter(uint32_t, void*) { return notSupported(); }
int32_t ReaderDevice::ReportSizeForResolution(int32_t, int32_t*, int32_t*) { return notSupported(); }
int32_t ReaderDevice::Unsupported38(intptr_t, intptr_t, intptr_t) { return notSupported(); }

// kTransportOk gives ReaderStatusOk, kClaimedByOther gives ReaderStatusBusy and any other code
// gives ReaderStatusFailed; a device with no transport gives ReaderStatusRequestFailed.
int32_t ReaderDevice::BeginTransportAccess() {
  if (!transport_) return ReaderStatusRequestFailed;
  const int32_t claim = transport_->Claim();
  if (claim == transport::kTransportOk) return ReaderStatusOk;
  return claim == transport::kClaimedByOther ? ReaderStatusBusy : ReaderStatusFailed;
}

// Always ReaderStatusOk, even with no transport, so release paths need not check it.
int32_t ReaderDevice::EndTransportAccess() {
  if (transport_) transport_->Release();
  return ReaderStatusOk;
}

int32_t ReaderDevice::ClaimDevice() {
  // The pause comes first and is undone on every return but success, where release() keeps it.
  WorkerPause pause(*worker_);
  if (!pause.held()) {
    RIDGEKIT_LOG(Reader, Warn, "claim: the finger event worker did not pause");
    return ReaderStatusFailed;
  }
  const int32_t access = BeginTransportAccess();
  if (access != ReaderStatusOk) {
    RIDGEKIT_LOG(Reader, Warn, "claim: the reader's access was refused (status %d)", static_cast<int>(access));
    return access;
  }
  // From here the transport access is held: it is ended again on every way out but success.
  struct AccessUndo {
    ReaderDevice* device;
    // Swallows any exception from ending access, since a destructor must not pass one on; a null
    // device disarms it.
    ~AccessUndo() {
      if (device == nullptr) return;
      try {
        device->EndTransportAccess();
      } catch (...) {
      }
    }
  } undo{this};
  uint8_t reset = 0;
  const int32_t poll = transport_->PollResetFlag(&reset);
  // A failed poll ends the claim with the mapped transport code, and the guards give back both
  // access and the pause.
  if (poll != transport::kTransportOk) return MapTransportCode(poll);
  if (reset != 0) {
    // The reader was reset meanwhile: wait until it works again and set it up anew. A
    // reader that does not come back within the wait's bound is gone: the claim fails.
    RIDGEKIT_LOG(Reader, Info, "claim: the reader was reset; waiting for it and setting it up again");
    const int32_t ready = transport_->WaitUntilReady();
    if (ready != transport::kTransportOk) return MapTransportCode(ready);
    const int32_t again = RedescribeAndInitialise();
    // A failed re-setup is only logged: the claim still returns ReaderStatusOk.
    if (again != ReaderStatusOk) {
      RIDGEKIT_LOG(Reader, Warn, "claim: setting the reset reader up again gave status %d", static_cast<int>(again));
    }
  }
  // Disarms the access guard, so on success the transport access stays held until ReleaseDevice.
  undo.device = nullptr;
  pause.release();  // the claim stays: ReleaseDevice gives both halves back
  return ReaderStatusOk;
}

// Describe writes the fresh description straight into description_, and its mapped transport code
// is the status returned.
int32_t ReaderDevice::RedescribeAndInitialise() {
  transport_->RefreshIdentity();
  return MapTransportCode(transport_->Describe(&description_));
}

// Undoes ClaimDevice in reverse order: the transport access is ended first, then the worker
// resumes. Always ReaderStatusOk.
int32_t ReaderDevice::ReleaseDevice() {
  EndTransportAccess();
  worker_->ResumeWorker();
  return ReaderStatusOk;
}

}  // namespace ridgekit::reader
