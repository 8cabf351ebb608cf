/*
 * Loads the record, rebuilds the maps while keeping the post-process flag set beforehand, stores
 * the level table and sizes the fetcher's raw buffers.
 */
#include "reader/device_calibration.h"

namespace ridgekit::reader {

bool DeviceCalibration::Initialise(const std::string& identifier) {
  if (!holder_.LoadCalibration(identifier)) return false;
  const DecodedCalibration& cal = holder_.calibration();
  const bool postProcess = maps_.postProcess;
  maps_.build(cal);
  maps_.postProcess = postProcess;
  storeLevelTable(cal);
  fetcher_.setRawSize(cal.rawWidth, cal.rawHeight);
  return true;
}

}  // namespace ridgekit::reader
