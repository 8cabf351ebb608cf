// Detector files: a record loaded for the frame size and sensor it names,
// then a frame of that size judged with the loaded state. Inputs are cut or
// padded with zeros to a record's length (the file reader refuses others).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "detect/detector_record.h"
#include "detect/detector_status.h"
#include "detect/finger_detector.h"

namespace d = ridgekit::detect;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  d::DetectorRecord record{};
  std::copy_n(data, std::min(size, record.size()), record.begin());
  namespace o = d::record_offset;
  const int32_t sensorKind = d::RecordI32(record.data(), o::kSensorKind);
  const int32_t width = d::RecordI32(record.data(), o::kFrameWidth);
  const int32_t height = d::RecordI32(record.data(), o::kFrameHeight);
  // Frames come from the sensor, which never delivers more than 1400 x 1000.
  if (width < 1 || height < 1 || width > 1400 || height > 1000) return 0;
  d::FingerDetector detector;
  const int32_t level = 2 + (size > 0 ? data[size - 1] % 99 : 48);
  if (detector.LoadDetectorRecord(sensorKind, width, height, level, record.data()) != d::kDetectorOk) return 0;
  std::vector<uint8_t> frame(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>((i / 3) * 11);
  int32_t coverage = 0, quality = 0, measure = 0;
  (void)detector.EvaluateFrame(frame.data(), &coverage, &quality, &measure);
  (void)detector.RateFrame(frame.data(), width, height);
  (void)detector.SetDetectorLevel(level);
  return 0;
}
