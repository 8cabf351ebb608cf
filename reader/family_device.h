// The device of the supported family: its construction defaults, the open and
// initialisation sequence (default registers, calibration, exposure table,
// detectors, settings), the claim, finger events, the sensor settings and the
// face the finger detector and the capture loop drive (SensorControl).
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "detect/finger_detector.h"
#include "detect/sensor_control.h"
#include "detect/two_frame_detector.h"
#include "reader/capture_pipeline.h"
#include "reader/device_calibration.h"
#include "reader/exposure_table.h"
#include "reader/reader_device.h"

namespace ridgekit::reader {

// The sensor configuration of a device.
struct DeviceConfig {
  int32_t resolution = 500;  // dots per inch
  int32_t value16 = 0;       // reported in the properties; nothing in this family changes it
  int32_t brightnessLevel = 50;
  uint32_t exposure = 0;
  int32_t gain = 64;
  int32_t windowX = 0;
  int32_t windowY = 0;
  int32_t rawSize = 0;
  int32_t rawWidth = 1400;
  int32_t rawHeight = 1000;
  int32_t outWidth = 300;
  int32_t outHeight = 400;
  uint32_t baseExposure = 0;  // the calibration's base exposure d, which the exposure table is built around
};

// What the initialisation takes from the reader's calibration record.
struct CalibrationValues {
  int32_t windowX = 100;
  int32_t windowY = 200;
  int32_t rawWidth = 1400;
  int32_t rawHeight = 1000;
  uint32_t baseExposure = 0;
  uint32_t calibratedGain = 0;  // used when at least 64
  bool flag81 = false;
};

class FamilyDevice : public ReaderDevice, public detect::SensorControl {
 public:
  FamilyDevice(std::unique_ptr<transport::DeviceTransport> transport, const transport::TransportDescription& d);
  ~FamilyDevice() override;

  // --- Public operations --------------------------------------------------------------------
  int32_t Open(int32_t index, int32_t reserved) override;
  int32_t CaptureImage(uint8_t* buffer) override;
  int32_t CaptureLoopToWindow(uint8_t* buffer, uint32_t timeLimitMs, void* window, int32_t threshold) override;
  int32_t CaptureLoopToContext(uint8_t* buffer, uint32_t timeLimitMs, void* context, const ReaderRect* rect,
                               int32_t threshold) override;
  int32_t CaptureLoopDefault(uint8_t* buffer, uint32_t timeLimitMs, void* window) override;
  int32_t GetProperties(ReaderProperties* out) override;
  int32_t SendCommand20() override;
  int32_t SetExposure(uint32_t value, uint32_t unused) override;
  int32_t SetLevel(int32_t level) override;
  int32_t SetSensorActive(int32_t on) override;
  int32_t SetGain(int32_t gain) override;
  void SetOption(uint8_t type, uint8_t value) override;
  uint8_t GetOption(uint8_t type) override;
  int32_t SetCallback(int32_t kind, ReaderCallback function, void* userData) override;
  int32_t Close() override;
  int32_t Enumerate(int32_t* count, const DeviceInfo** list) override;
  int32_t GetReaderInfo(int32_t type, void* record) override;
  int32_t StartFingerEvents(int32_t start, void* window, intptr_t reserved) override;
  int32_t CommitSettings() override;
  int32_t GetImageAtResolution(int32_t dotsPerInch, int32_t bufferSize, uint8_t* buffer) override;
  int32_t ResolutionOperation(int32_t dotsPerInch, intptr_t a, intptr_t b) override;
  int32_t DeviceParameter(uint32_t id, void* value) override;
  int32_t ReportSizeForResolution(int32_t dotsPerInch, int32_t* width, int32_t* height) override;

  // --- SensorControl ------------------------------------------------------------------------
  int32_t ApplyLevel(int32_t level, bool store) override;
  int32_t SetExposure(uint32_t value) override;
  int32_t SetSensorActive(bool on) override;
  int32_t GrabFrame(uint8_t* buffer, bool process, bool fresh, int32_t* width, int32_t* height,
                    int32_t* processed) override;
  int32_t BeginAccess() override;
  int32_t EndAccess() override;
  int32_t FingerMode() override { return fingerMode_; }
  int32_t ReadFingerState(int32_t* present) override;
  int32_t SwitchOption6Mode(bool on) override;
  int32_t Option6() override { return option6_; }
  int32_t DetectorQuery(void* out) override;
  int32_t FillDetectorRecord(uint8_t* record) override;

  // --- The worker's finger-state source -----------------------------------------------------
  bool PollFingerChange(int32_t* state, const std::atomic<bool>& keepRunning) override;

  // --- State, for the pipeline, tools and tests ---------------------------------------------
  const DeviceConfig& config() const { return config_; }
  const ExposureTable& exposureTable() const { return exposureTable_; }
  uint32_t frameTimeMs() const { return frameTimeMs_; }
  const std::array<uint8_t, kGainRampSize>& gainRamp() const { return gainRamp_; }
  int32_t currentLevel() const { return currentLevel_; }
  uint8_t option5() const { return option5_; }
  uint8_t flag117() const { return flag117_; }
  uint32_t statusBytes() const { return statusBytes_; }
  int32_t frameCount() const { return frameCount_; }
  const ReaderInfo& info() { return worker().info(); }
  const detect::TwoFrameDetector* softwareDetector() const { return softwareDetector_.get(); }
  // Replaces the exposure table built at open (tools and tests that steer exposure by hand).
  void overrideExposureTable(const ExposureTable& table) { exposureTable_ = table; }

 private:
  // One entry of the parameter table (family_settings.cpp): the id, whether the handler
  // runs inside the device claim (a claim failure is then the result and the handler
  // does not run), whether the value pointer may be null, and the handler.
  struct ParameterEntry {
    uint32_t id;
    bool claimed;
    bool valueOptional;
    int32_t (*handler)(FamilyDevice& device, void* value);
  };
  static const ParameterEntry kParameterTable[];
  // A memory record (ReaderParamWriteMemory, ReaderParamReadMemory): u32 address from
  // ReaderMemoryRecordBase up, u32 length, then the data written or read.
  int32_t AccessMemoryRecord(uint8_t* record, bool write);

  int32_t Initialise();
  int32_t RedescribeAndInitialise() override;
  int32_t LoadDefaultRegisters();
  void WriteReleaseRegisters();
  int32_t SetSensorWindow(int32_t x, int32_t y, int32_t width, int32_t height);
  int32_t ApplyCalibratedWindow();
  int32_t LoadCalibrationAndBuildMaps();
  // The calibration record's cache file; empty when the folder is unknown.
  std::string CalibrationCachePath() const;
  // The reader identifier (15 characters at most) that names the per-reader files.
  std::string Identifier() const;
  int32_t ApplyCalibration();
  int32_t BuildExposureTableStep();
  int32_t InitialiseFingerDetector();
  void LoadSettingsFile();
  void SaveSettingsFile();
  int32_t SetSensorExposure(uint32_t value);
  int32_t SetSensorGain(uint8_t value);
  int32_t SetFrameCount(uint32_t value);
  int32_t MeasureFrameTime(uint32_t* elapsedMs);
  // A width x height image at another resolution into work.
  int32_t ResampleImage(int32_t width, int32_t height, int32_t bufferSize, uint8_t* work);
  // The finger state by the mode's way of sensing: 0 with present set, else a status.
  int32_t ReadFingerByte(uint8_t* present, const std::atomic<bool>* keepRunning);
  void SetConfig(const DeviceConfig& config);
  // The close steps shared by Close and destruction: the close result.
  int32_t CloseSteps();
  // The device's settings for one capture.
  CaptureRequest MakeCaptureRequest();

  DeviceConfig config_;
  CalibrationValues calibration_;
  uint8_t correctGeometry_ = 1;  // correctGeometry: corrected output images (1) or raw frames (0)
  uint8_t postProcess_ = 1;      // postProcess: shading compensation and sharpening after the remap
  uint8_t lastFingerState_ = 0;
  // deviceType and sensorKind: the family's codes, which pick the exposure table's and the
  // finger detector's parameters.
  int32_t deviceType_ = 10;
  int32_t sensorKind_ = 6;
  uint32_t statusBytes_ = 0;  // statusBytes: the reader's word at 0x1C00 as last read (parameter 109)
  ExposureTable exposureTable_{};
  uint32_t frameTimeMs_ = 0;
  int32_t frameCount_ = 1;
  // Set by host threads without a claim, read by the worker's polls.
  std::atomic<int32_t> fingerMode_{ReaderFingerModeContact};
  uint8_t option6_ = 0;  // option6: the finger detector stays out of captures
  uint8_t option5_ = 0;  // option5: captures rate every frame and steer the brightness (two-pass grab)
  CaptureProgress progress_{};
  ReaderCallback progressCallback_ = nullptr;
  void* progressUserData_ = nullptr;
  int32_t gainLow_ = 64;
  int32_t gainHigh_ = 208;
  std::array<uint8_t, kGainRampSize> gainRamp_{};
  uint8_t autoGain_ = 1;  // autoGain: exposure above the sensor's limit is made up with gain
  // flag117: a reader setting kept for hosts (parameter 117); no operation of this family reads it.
  uint8_t flag117_ = 1;
  uint8_t calibrationFlag81_ = 0;  // calibrationFlag81: byte 5 of the calibration record is 0x81
  std::array<uint16_t, kResponseCurveStored> responseStored_{};
  std::unique_ptr<detect::TwoFrameDetector> softwareDetector_;
  std::unique_ptr<DeviceCalibration> deviceCalibration_;
  std::unique_ptr<detect::FingerDetector> fingerDetector_;
  int32_t currentLevel_ = 0;
  // Settings are saved only once they were loaded: a device that never opened must
  // not overwrite the user's stored level with the defaults.
  bool settingsLoaded_ = false;

  // Created by ApplyCalibration once the detector is prepared; null before the first open.
  std::unique_ptr<CapturePipeline> pipeline_;

  // Frame reads that time the reader (the exposure table, parameter 101) land here.
  std::vector<uint8_t> rawBuffer_;
};

}  // namespace ridgekit::reader
