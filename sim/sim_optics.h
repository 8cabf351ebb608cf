// The optics of one simulated reader: where a point of the glass lands on the
// image sensor (a smooth lens and prism warp), how much light reaches it
// (vignetting), and the calibration record the reader's factory would have
// written for them. Glass positions are in output pixels (500 dpi; the glass is
// 300 x 400); sensor positions are in the calibrated window's grey frame as the
// host sees it after its vertical flip.
#pragma once

#include <cstdint>
#include <vector>

namespace ridgekit::sim {

inline constexpr int32_t kGlassWidth = 300;
inline constexpr int32_t kGlassHeight = 400;
// The image sensor's pixel array.
inline constexpr int32_t kSensorArrayWidth = 1600;
inline constexpr int32_t kSensorArrayHeight = 1200;
inline constexpr uint32_t kSimCalibrationRecordSize = 22939;
// Where the record lies in the simulated reader's memory: host memory address 0
// is request index 0x2000, which the reader maps 0xE000 further on.
inline constexpr uint32_t kSimCalibrationAddress = 0x10000;

// The gain register value at which the sensor amplifies by one; the host's automatic
// gain runs at it wherever the exposure alone suffices.
inline constexpr uint16_t kUnityGain = 80;

struct OpticsModel {
  // Calibrated sensor window (sensor array coordinates) and raw frame size.
  int32_t windowX = 100;
  int32_t windowY = 100;
  int32_t rawWidth = 1400;
  int32_t rawHeight = 1000;
  // The warp: the glass centre lands at (centreX, centreY); half the glass spans
  // halfWidth x halfHeight raw pixels; keystone narrows the far rows (prism),
  // barrel bends straight lines (lens), bow curves rows, shear tilts the columns.
  double centreX = 700.0;
  double centreY = 500.0;
  double halfWidth = 620.0;
  double halfHeight = 460.0;
  double keystone = 0.05;
  double barrel = -0.03;
  double bow = 0.02;
  double shear = 0.01;
  // Vignetting: transmission 1 / (1 + strength r^2) around (vignetteX, vignetteY)
  // (glass pixels; r in half-glass units), and a falloff of the rows past rowThreshold.
  double vignetteStrength = 0.25;
  double vignetteX = 150.0;
  double vignetteY = 200.0;
  uint16_t rowThreshold = 0;
  // Exposure: the frame's readout time, the exposure register value at which frames
  // reach their nominal level with the sensor's unity gain (kUnityGain), and the gain
  // the factory stored (the host's gain without automatic gain). The host's middle
  // brightness level applies about 2.4 times the base exposure, a fifth over the nominal
  // one: its finger areas then rate in the middle of the host's band of good levels.
  uint32_t readoutMs = 110;
  uint16_t baseExposure = 200;
  uint32_t nominalExposure = 400;
  uint16_t calibratedGain = 96;
  uint16_t calibValueA = 1000;
  uint16_t stamp = 0x5A01;
  bool flag81 = false;
  uint8_t byte22934 = 1;

  // Glass position (u, v) to the sensor position (x, y) of the calibrated grey frame.
  void glassToSensor(double u, double v, double& x, double& y) const;
  // The inverse, by Newton steps; false when it does not converge (outside the optics).
  bool sensorToGlass(double x, double y, double& u, double& v) const;
  // Share of the light from a glass position that reaches the sensor (0..1].
  double transmission(double u, double v) const;
  // The row falloff factor q of the rows past rowThreshold: level (1 + a + q) - 20 q.
  double rowFalloff(double v) const;
  // Frame time for an exposure register value: readout plus integration.
  uint32_t frameTimeMs(uint32_t exposure) const { return readoutMs + exposure / 10; }
};

// A different, fixed optics for every simulated reader index (index 0 is the
// plain default above).
OpticsModel opticsForReader(uint32_t index);

// The calibration record for the optics, with a valid CRC.
std::vector<uint8_t> makeCalibrationRecord(const OpticsModel& optics);

// The shading grid value for a glass position: 240 - 255 (1 - t) / t, so the
// host's compensation undoes a transmission t.
uint8_t shadingValue(const OpticsModel& optics, double u, double v);

}  // namespace ridgekit::sim
