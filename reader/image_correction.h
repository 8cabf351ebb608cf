// From one raw sensor frame to the 300 x 400 output image: colour mosaic to
// grey, vertical flip, geometric correction, shading compensation, inversion
// and vertical ridge sharpening. Integer arithmetic throughout.
#pragma once

#include <cstdint>
#include <vector>

#include "reader/calibration_record.h"
#include "reader/geometry_map.h"
#include "transport/device_transport.h"

namespace ridgekit::reader {

// Mosaic to grey in place (each pixel the rounded mean of its green diagonal
// pair), and the vertical flip; unflipped receives the grey frame before the
// flip (width * height bytes).
void mosaicToGreyAndFlip(uint8_t* frame, int32_t width, int32_t height, uint8_t* unflipped);

// Bilinear remap of the raw frame through the map into the 300 x 400 output.
void remapFrame(const GeometryMap& map, const uint8_t* raw, uint8_t* out);
void invertImage(uint8_t* image, std::size_t size);
// Sharpens ridges running across the image (vertical intensity peaks and troughs), in place.
void sharpenRidges(uint8_t* image, int32_t width, int32_t height);

// What the correction needs from the calibration, built once per initialisation.
struct CorrectionMaps {
  GeometryMap geometry;          // empty: no geometric correction
  std::vector<uint8_t> shading;  // 300 x 400
  uint16_t rowThreshold = 0;
  bool postProcess = true;  // shading compensation, inversion and sharpening

  void build(const DecodedCalibration& calibration);
};

// Corrects a grey, flipped raw frame into out (300 x 400 bytes).
void ProcessRawFrame(const CorrectionMaps& maps, const uint8_t* raw, uint8_t* out);

// One raw frame into buffers the caller owns: switches the sensor on, reads the
// frame (variant = fetchVariant) into raw (width * height bytes plus 1024 spare
// for the transport's 512-byte rounding), switches the sensor off, turns it to
// grey and flips it, keeping the unflipped grey frame in flip (resized when the
// frame size changed); then, with a destination, corrects it into it (process)
// or copies the width * height raw bytes. Returns a reader status code: the
// mapped transport code of a failed read, 2 when the sensor switch fails.
int32_t FetchRawFrame(transport::DeviceTransport& transport, const CorrectionMaps& maps, uint8_t* raw, int32_t width,
                      int32_t height, std::vector<uint8_t>& flip, uint8_t* destination, bool fetchVariant,
                      bool process);

// Reads raw frames from a transport into its own buffers and corrects them.
class RawFrameFetcher {
 public:
  // Sizes the buffers for a raw frame (rawBuffer gets 1024 spare bytes for the
  // transport's rounding to 512-byte blocks).
  void setRawSize(int32_t width, int32_t height);

  // Switches the sensor on, reads one frame (variant = fetchVariant), switches it
  // off, turns it to grey and flips it; then, with a destination, corrects it into
  // it (process) or copies the raw frame. Returns a reader status code (the
  // mapped transport code of a failed read; 2 when the sensor switch fails).
  int32_t FetchRawFrame(transport::DeviceTransport& transport, const CorrectionMaps& maps, uint8_t* destination,
                        bool fetchVariant, bool process);

  int32_t rawWidth() const { return width_; }
  int32_t rawHeight() const { return height_; }
  int32_t rawSize() const { return width_ * height_; }
  uint8_t* rawBuffer() { return raw_.data(); }
  const uint8_t* rawBuffer() const { return raw_.data(); }
  const std::vector<uint8_t>& flipBuffer() const { return flip_; }

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::vector<uint8_t> raw_;
  std::vector<uint8_t> flip_;
};

}  // namespace ridgekit::reader
