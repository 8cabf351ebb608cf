// Calibration records, as a reader's memory or its cache file holds them:
// decoded, then the correction maps built from them and one raw frame of the
// size the record gives corrected through them. Inputs shorter or longer than
// a record are cut or padded with zeros (the cache loader refuses those).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "reader/calibration_record.h"
#include "reader/image_correction.h"

namespace r = ridgekit::reader;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::vector<uint8_t> record(r::kCalibrationRecordSize, 0);
  std::copy_n(data, std::min<std::size_t>(size, record.size()), record.begin());
  (void)r::computedCrc(record.data());
  r::DecodedCalibration decoded;
  if (!r::decodeCalibrationRecord(record.data(), decoded)) return 0;
  r::CorrectionMaps maps;
  maps.build(decoded);
  // Exactly the frame the record describes, so a map reaching outside it is caught.
  std::vector<uint8_t> raw(static_cast<std::size_t>(decoded.rawWidth) * decoded.rawHeight, 0x80);
  std::vector<uint8_t> out(static_cast<std::size_t>(300 * 400));
  r::ProcessRawFrame(maps, raw.data(), out.data());
  return 0;
}
