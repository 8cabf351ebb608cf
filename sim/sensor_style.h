// Sensor styles: the kinds of fingerprint sensor the synthetic images imitate.
// A style fixes the resolution and frame size of its images; its tone (empty
// background level, tone curve, white level, vignetting, shading along the top
// edge, halo around the contact, noise and platen grain) is drawn per image
// from ranges kept with the other calibrated ranges (calibration.cpp). The
// simulated reader shows its glass through a style too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ridgekit::sim {

enum class SensorStyleId {
  kReader,        // the simulated reader's glass: 300 x 400 at 500 dpi, light background
  kOpticalGrey,   // optical, grey background, dark vignetted corners, prints filling the frame
  kOpticalWhite,  // optical, saturated white background, hard black ridges
  kOpticalLong,   // optical, tall frame at a finer resolution, grainy grey background, dark top
  kCapacitive,    // capacitive-like tone: 256 x 360, grey field, soft ridges, row and column banding
};

inline constexpr SensorStyleId kSensorStyles[] = {SensorStyleId::kReader, SensorStyleId::kOpticalGrey,
                                                  SensorStyleId::kOpticalWhite, SensorStyleId::kOpticalLong,
                                                  SensorStyleId::kCapacitive};

struct SensorStyle {
  SensorStyleId id = SensorStyleId::kReader;
  const char* name = "";     // as written in manifests and taken by --sensor
  const char* summary = "";  // one line for --help
  double dpi = 500.0;        // rendering resolution: image pixels per inch of finger
  int32_t rows = 400;
  int32_t cols = 300;
  // Image pixels per pixel at 500 dpi.
  double scale() const { return dpi / 500.0; }
};

const SensorStyle& sensorStyle(SensorStyleId id);
std::optional<SensorStyleId> sensorStyleNamed(const std::string& name);

// The style nearest to images of rows x cols at `dpi`: the frame's size counts
// most, the stated resolution breaks ties. Used to compare synthetic images with
// images of a known sensor.
SensorStyleId closestSensorStyle(double dpi, int32_t rows, int32_t cols);

}  // namespace ridgekit::sim
