// What a reader device keeps from its calibration record: the loaded record,
// the correction maps built from it and the raw frame buffers sized for it.
// The device's initialisation calls Initialise once; frames go through
// FetchRawFrame and ProcessRawFrame.
#pragma once

#include <cstdint>
#include <string>

#include "reader/calibration.h"
#include "reader/image_correction.h"
#include "transport/device_transport.h"

namespace ridgekit::reader {

class DeviceCalibration {
 public:
  explicit DeviceCalibration(transport::DeviceTransport& transport) : transport_(transport), holder_(transport) {}

  // Loads the record (cache file or reader memory), builds the geometry map and
  // the shading image, copies the level table to the process-wide one and sizes
  // the raw buffers for the record's raw frame. False when the record could not
  // be loaded; the maps and buffers are then left as they were.
  bool Initialise(const std::string& identifier);

  // One raw frame: sensor on, read (variant = fetchFlag), sensor off, grey, flip;
  // into destination corrected (processFlag) or as the raw grey frame. Reader status code.
  int32_t FetchRawFrame(uint8_t* destination, bool fetchFlag, bool processFlag) {
    return fetcher_.FetchRawFrame(transport_, maps_, destination, fetchFlag, processFlag);
  }
  void ProcessRawFrame(const uint8_t* raw, uint8_t* out) const { reader::ProcessRawFrame(maps_, raw, out); }

  // Shading compensation, inversion and sharpening after the remap (the device's `postProcess`).
  void setPostProcess(bool on) { maps_.postProcess = on; }

  const CalibrationHolder& holder() const { return holder_; }
  const DecodedCalibration& calibration() const { return holder_.calibration(); }
  const CorrectionMaps& maps() const { return maps_; }
  RawFrameFetcher& frames() { return fetcher_; }

 private:
  transport::DeviceTransport& transport_;
  CalibrationHolder holder_;
  CorrectionMaps maps_;
  RawFrameFetcher fetcher_;
};

}  // namespace ridgekit::reader
