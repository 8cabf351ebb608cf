// The simulated reader's image sensor: renders a raw frame of what lies on the
// glass through the reader's optics. The window and size come from the sensor
// registers the host wrote, brightness follows the exposure and gain registers
// (saturating when over-exposed, dark when under-exposed), the levels carry
// sensor noise, the polarity is the sensor's (ridges bright), and the frame is a
// colour mosaic whose green pixels lie on the diagonals the host averages.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "imagefile/grey_image.h"
#include "sim/impression.h"
#include "sim/sim_optics.h"

namespace ridgekit::sim {

class SimReader;

// The sensor window and exposure as the registers hold them.
struct SensorSettings {
  int32_t windowX = 0;
  int32_t windowY = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t exposure = 0;
  uint8_t gain = 0;
};

// Reads the page-0 window registers (0x09/0x0A row, 0x0B/0x0C column, 0x97/0x98
// width, 0x0D/0x0E height + 16) and the exposure and gain registers.
SensorSettings sensorSettingsOf(const SimReader& reader);

// The grey of the empty glass, in output polarity (what the host's image shows).
inline constexpr uint8_t kEmptyGlassGrey = 232;

class SimSensor {
 public:
  explicit SimSensor(OpticsModel optics);

  const OpticsModel& optics() const { return optics_; }

  // What lies on the glass while the reader's finger is placed: an impression of
  // a synthetic finger, or of a replica of it made of another material (rendered
  // when needed; over its first frames the finger settles: it presses flatter and
  // live skin moistens) ...
  void setFinger(uint64_t fingerSeed, const Placement& placement, uint64_t impressionSeed = 1,
                 Material material = Material::kLive);
  // ... or a given 300 x 400 image in output polarity (a test's known finger).
  void setGlassImage(imagefile::GreyImage image);
  // Standard deviation of the sensor noise in grey levels (0: none).
  void setNoise(double sigma);
  // The sensor style whose look (tone, flaws, resolution) the glass shows; the
  // glass stays 300 x 400 pixels and its empty level the reader's. Default: the
  // reader's own style. Applies from the next finger placed.
  void setSensorStyle(SensorStyleId style);

  // One raw frame for the settings; fingerOnGlass false shows the empty glass.
  // frameNumber varies the noise from frame to frame.
  std::vector<uint8_t> renderFrame(const SensorSettings& settings, bool fingerOnGlass, uint64_t frameNumber);

  // Writes the calibration record into the reader's memory and makes the reader's
  // frames and frame times this sensor's (the reader keeps the sensor alive).
  static std::shared_ptr<SimSensor> install(SimReader& reader, OpticsModel optics);

 private:
  struct PixelMap {
    int32_t windowX = -1, windowY = -1, width = 0, height = 0;
    std::vector<int32_t> glassU;  // glass position of each pixel, 1/256 pixel (-1 outside)
    std::vector<int32_t> glassV;
    std::vector<uint16_t> gainQ12;   // 4096 / (1 + a + q): the light that arrives
    std::vector<uint16_t> offsetQ4;  // 16 x 20 q / (1 + a + q): the row falloff's offset
  };
  const PixelMap& pixelMap(const SensorSettings& settings);
  const imagefile::GreyImage& glass();

  std::mutex mutex_;
  OpticsModel optics_;
  double noiseSigma_ = 2.0;
  std::optional<imagefile::GreyImage> glass_;
  bool fingerPending_ = false;  // a synthetic finger (not a given image) lies on the glass
  int32_t framesOnGlass_ = 0;   // frames since the finger was placed
  int32_t glassStage_ = -1;     // the settling stage glass_ shows
  uint64_t fingerSeed_ = 1;
  Placement placement_;
  uint64_t impressionSeed_ = 1;
  Material material_ = Material::kLive;
  SensorStyleId style_ = SensorStyleId::kReader;
  PixelMap map_;
};

}  // namespace ridgekit::sim
