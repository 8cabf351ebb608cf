// Frames for the finger detector's tests: a 300 x 400 frame of a reader whose
// finger shows dark on a bright background, reaching from the top edge down to
// a tip inside the calibration window, with a ridge strip where the detector
// rates the quality, and optionally a step in brightness at the frame's sides.
#pragma once

#include <cstdint>
#include <vector>

namespace ridgekit::testsupport {

struct DetectorFrame {
  int32_t width = 300;
  int32_t height = 400;
  uint8_t background = 230;
  bool finger = true;
  uint8_t fingerGrey = 30;
  int32_t fingerWidth = 130;  // columns, centred
  int32_t tipRow = 130;       // first frame row below the finger
  bool ridges = true;         // horizontal ridges in rows 180..299 of the middle columns
  uint8_t ridgeGrey = 60;
  uint8_t valleyGrey = 200;
  int32_t sideStepRow = -1;  // from this row on, the outer fifths are darker (-1: none)
  uint8_t sideStepGrey = 60;
};

inline std::vector<uint8_t> makeDetectorFrame(const DetectorFrame& f) {
  std::vector<uint8_t> frame(static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height), f.background);
  auto at = [&](int32_t r, int32_t c) -> uint8_t& {
    return frame[static_cast<std::size_t>(r) * static_cast<std::size_t>(f.width) + static_cast<std::size_t>(c)];
  };
  const int32_t left = (f.width - f.fingerWidth) / 2;
  if (f.finger) {
    for (int32_t r = 0; r < f.tipRow; ++r)
      for (int32_t c = left; c < left + f.fingerWidth; ++c) at(r, c) = f.fingerGrey;
  }
  if (f.ridges) {
    for (int32_t r = 180; r < 300; ++r)
      for (int32_t c = 60; c < 240; ++c) at(r, c) = (r / 4) % 2 == 0 ? f.ridgeGrey : f.valleyGrey;
  }
  if (f.sideStepRow >= 0) {
    const int32_t side = f.width / 5;
    for (int32_t r = f.sideStepRow; r < f.height; ++r) {
      for (int32_t c = 0; c < side; ++c) {
        at(r, c) = f.sideStepGrey;
        at(r, f.width - 1 - c) = f.sideStepGrey;
      }
    }
  }
  return frame;
}

}  // namespace ridgekit::testsupport
