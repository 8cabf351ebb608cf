// The reader device: one per opened reader, owner of its transport.
//
// Its public operations sit at fixed positions (the numbers below) that the
// handle forwards to. Every operation of this base class is "not supported":
// it stores 61 as the last status and returns 61. The family device derives
// from it and fills in the operations it has.
#pragma once

#include <cstdint>
#include <memory>

#include "reader/finger_event_worker.h"
#include "ridgekit/reader.h"
#include "transport/device_transport.h"
#include "transport/transport_description.h"

namespace ridgekit::ui {
class CaptureDialog;
}

namespace ridgekit::reader {

class ReaderDevice : public FingerStateSource {
 public:
  ReaderDevice(std::unique_ptr<transport::DeviceTransport> transport, const transport::TransportDescription& d);
  virtual ~ReaderDevice();  // 0
  ReaderDevice(const ReaderDevice&) = delete;
  ReaderDevice& operator=(const ReaderDevice&) = delete;

  virtual int32_t Open(int32_t index, int32_t reserved);                                                        // 1
  virtual int32_t CaptureImage(uint8_t* buffer);                                                                // 2
  virtual int32_t GetLastStatus();                                                                              // 3
  virtual int32_t GetProperties(ReaderProperties* out);                                                         // 4
  virtual int32_t ShowCaptureDialog(void* parentWindow);                                                        // 5
  virtual int32_t SendCommand20();                                                                              // 6
  virtual int32_t SetExposure(uint32_t value, uint32_t unused);                                                 // 7
  virtual int32_t SetLevel(int32_t level);                                                                      // 8
  virtual int32_t SetValue16(int32_t value);                                                                    // 9
  virtual int32_t Unsupported10(intptr_t a);                                                                    // 10
  virtual int32_t SetSensorActive(int32_t on);                                                                  // 11
  virtual int32_t Unsupported12(intptr_t a, intptr_t b);                                                        // 12
  virtual int32_t SetGain(int32_t gain);                                                                        // 13
  virtual int32_t Unsupported14(intptr_t a);                                                                    // 14
  virtual int32_t Unsupported15(intptr_t a);                                                                    // 15
  virtual void SetOption(uint8_t type, uint8_t value);                                                          // 16
  virtual uint8_t GetOption(uint8_t type);                                                                      // 17
  virtual int32_t Unsupported18(intptr_t a);                                                                    // 18
  virtual int32_t SetCallback(int32_t kind, ReaderCallback function, void* userData);                           // 19
  virtual int32_t Unsupported20();                                                                              // 20
  virtual int32_t CaptureLoopToWindow(uint8_t* buffer, uint32_t timeLimitMs, void* window, int32_t threshold);  // 21
  virtual int32_t CaptureLoopToContext(uint8_t* buffer, uint32_t timeLimitMs, void* context, const ReaderRect* rect,
                                       int32_t threshold);                                         // 22
  virtual int32_t CaptureLoopDefault(uint8_t* buffer, uint32_t timeLimitMs, void* window);         // 23
  virtual int32_t Unsupported24();                                                                 // 24
  virtual int32_t Close();                                                                         // 25
  virtual int32_t Enumerate(int32_t* count, const DeviceInfo** list);                              // 26
  virtual int32_t GetReaderInfo(int32_t type, void* record);                                       // 27
  virtual int32_t Unsupported28(intptr_t a, intptr_t b);                                           // 28
  virtual int32_t Unsupported29(intptr_t a, intptr_t b);                                           // 29
  virtual int32_t Unsupported30(intptr_t a, intptr_t b);                                           // 30
  virtual int32_t StartFingerEvents(int32_t start, void* window, intptr_t reserved);               // 31
  virtual int32_t CommitSettings();                                                                // 32
  virtual int32_t GetImageAtResolution(int32_t dotsPerInch, int32_t bufferSize, uint8_t* buffer);  // 33
  virtual int32_t ResolutionOperation(int32_t dotsPerInch, intptr_t a, intptr_t b);                // 34
  virtual int32_t Unsupported35(intptr_t a, intptr_t b);                                           // 35
  virtual int32_t DeviceParameter(uint32_t id, void* value);                                       // 36
  virtual int32_t ReportSizeForResolution(int32_t dotsPerInch, int32_t* width, int32_t* height);   // 37
  virtual int32_t Unsupported38(intptr_t a, intptr_t b, intptr_t c);                               // 38

  // Keeps a failure that ended an operation before it could store its own status (the
  // barrier at the C ABI records an exception so).
  void RecordFailure(int32_t status) noexcept { lastStatus_ = status; }

  transport::DeviceTransport* transport() const { return transport_.get(); }
  const transport::TransportDescription& description() const { return description_; }
  FingerEventWorker& worker() { return *worker_; }

  // The finger-state source of the worker: this base class has no finger sensing.
  bool PollFingerChange(int32_t* state, const std::atomic<bool>& keepRunning) override;
  void ResumeAfterPause() override;

  // The device claim: pause the finger event worker, begin access on the transport
  // (8 gives 59, any other failure 2), then look whether the reader was reset
  // meanwhile and, if so, wait for it and set it up anew. Claims nest on one thread.
  int32_t ClaimDevice();
  int32_t ReleaseDevice();

 protected:
  int32_t store(int32_t status) { return lastStatus_ = status; }
  int32_t notSupported() { return store(ReaderStatusNotSupported); }
  // The transport half of the claim.
  int32_t BeginTransportAccess();
  int32_t EndTransportAccess();
  // After a reset seen by the claim: take the reader's identity again. The family
  // device adds its initialisation on top.
  virtual int32_t RedescribeAndInitialise();

  std::unique_ptr<transport::DeviceTransport> transport_;
  transport::TransportDescription description_;
  int32_t lastStatus_ = 0;
  std::unique_ptr<FingerEventWorker> worker_;
  // The capture dialog, made when it is first shown (see device_dialog.cpp).
  std::shared_ptr<ui::CaptureDialog> captureDialog_;
};

// Holds the device claim (ClaimDevice) for a scope and gives it back (ReleaseDevice)
// on the way out, also when an exception leaves the scope. A claim that failed is not
// released. The release cannot report (it never fails but by an exception from below,
// which a destructor must not pass on).
class DeviceClaim {
 public:
  explicit DeviceClaim(ReaderDevice& device) : device_(device), status_(device.ClaimDevice()) {}
  ~DeviceClaim() {
    if (status_ != ReaderStatusOk) return;
    try {
      device_.ReleaseDevice();
    } catch (...) {
    }
  }
  DeviceClaim(const DeviceClaim&) = delete;
  DeviceClaim& operator=(const DeviceClaim&) = delete;

  // ReaderStatusOk while held, else the claim's failure status.
  int32_t status() const { return status_; }
  bool held() const { return status_ == ReaderStatusOk; }

 private:
  ReaderDevice& device_;
  int32_t status_;
};

// The device for a reader of the family; nullptr when memory runs out.
std::unique_ptr<ReaderDevice> CreateReaderDevice(std::unique_ptr<transport::DeviceTransport> transport,
                                                 const transport::TransportDescription& description);

}  // namespace ridgekit::reader
