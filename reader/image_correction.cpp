/*
 * Turns a raw sensor frame into the corrected output image. FetchRawFrame switches the sensor on,
 * reads, and switches it off, then mosaicToGreyAndFlip converts the frame in place while keeping
 * an unflipped grey copy. ProcessRawFrame remaps through the geometry map, then compensates
 * shading and inverts (or only inverts), then sharpens ridges. CorrectionMaps must be built from
 * the calibration before processing. RawFrameFetcher owns the raw and flip buffers, sized by
 * setRawSize and reused across fetches.
 */
#include "reader/image_correction.h"

#include <algorithm>
#include <cstring>

#include "reader/shading_image.h"
#include "reader/status_codes.h"

namespace ridgekit::reader {

void mosaicToGreyAndFlip(uint8_t* frame, int32_t width, int32_t height, uint8_t* unflipped) {
  const auto w = static_cast<std::size_t>(width);
  // With either side below 2 there is no 2 x 2 pair, so the frame is only copied and not flipped;
  // a zero or negative side copies nothing.
  if (width < 2 || height < 2) {
    // Too small for the 2 x 2 pairs: kept as it is.
    if (width > 0 && height > 0) std::memcpy(unflipped, frame, w * static_cast<std::size_t>(height));
    return;
  }
  // Rows y and y + 1 of the frame are only read, the grey row goes to the unflipped
  // copy: the same result as the in-place pass, which reads only unchanged pixels.
  for (int32_t y = 0; y + 1 < height; ++y) {
    const uint8_t* a = frame + static_cast<std::size_t>(y) * w;
    const uint8_t* b = a + w;
    uint8_t* out = unflipped + static_cast<std::size_t>(y) * w;
    // Row parity picks the pair: on row 0, pixel 0 averages a[0] and b[1]; on row 1, pixel 0
    // averages a[1] and b[0].
    const std::size_t first = static_cast<std::size_t>(y & 1);
    // Same parity of x and y: the diagonal pair; else the anti-diagonal pair. Taken two
    // pixels at a time so the loop has no branch: on even rows pixel 2k is diagonal,
    // on odd rows anti-diagonal, and the other pixel of the pair the other way.
    std::size_t x = 0;
    if (first == 0) {
      // The loop runs while x + 2 < w so a[x + 2] stays inside the row; the tail loop below
      // finishes what is left.
      for (; x + 2 < w; x += 2) {
        out[x] = static_cast<uint8_t>((a[x] + b[x + 1] + 1u) >> 1);
        out[x + 1] = static_cast<uint8_t>((a[x + 2] + b[x + 1] + 1u) >> 1);
      }
    } else {
      for (; x + 2 < w; x += 2) {
        out[x] = static_cast<uint8_t>((a[x + 1] + b[x] + 1u) >> 1);
        out[x + 1] = static_cast<uint8_t>((a[x + 1] + b[x + 2] + 1u) >> 1);
      }
    }
    // Finishes the pixels the pair loop left, up to w - 2, with the same parity rule. For example,
    // w = 4 leaves x = 2 to this loop, while with w = 5 the pair loop already reached x = 3.
    for (; x + 1 < w; ++x) {
      const bool same = ((x ^ first) & 1u) == 0;
      const unsigned s = same ? static_cast<unsigned>(a[x]) + b[x + 1] : static_cast<unsigned>(a[x + 1]) + b[x];
      out[x] = static_cast<uint8_t>((s + 1) >> 1);
    }
    // The last column has no right neighbour, so it repeats the pixel to its left.
    out[w - 1] = out[w - 2];
  }
  const auto h = static_cast<std::size_t>(height);
  // The last row has no row below, so it repeats the grey row above it.
  std::memcpy(unflipped + (h - 1) * w, unflipped + (h - 2) * w, w);
  // Writes the grey rows back in reverse, so frame row y is unflipped row h - 1 - y.
  for (std::size_t y = 0; y < h; ++y) std::memcpy(frame + y * w, unflipped + (h - 1 - y) * w, w);
}

// Each map entry has 10 fraction bits: the whole part picks the top-left raw pixel, and the
// fraction weights it against its right and lower neighbours. For example, px = 2560 gives column
// 2 with fx = 512, so top is the mean of columns 2 and 3.
void remapFrame(const GeometryMap& map, const uint8_t* raw, uint8_t* out) {
  const auto stride = static_cast<std::size_t>(map.rawStride);
  const std::size_t total = map.mapX.size();
  const int32_t* mx = map.mapX.data();
  const int32_t* my = map.mapY.data();
  for (std::size_t k = 0; k < total; ++k) {
    const int32_t px = mx[k];
    const int32_t py = my[k];
    const int32_t fx = px & 1023;
    const int32_t fy = py & 1023;
    const uint8_t* p = raw + static_cast<std::size_t>(py >> 10) * stride + static_cast<std::size_t>(px >> 10);
    // The two weights always sum to 1024, so a flat area keeps its value; each truncating shift
    // can lose up to one grey level.
    const int32_t top = (p[0] * (1024 - fx) + p[1] * fx) >> 10;
    const int32_t bottom = (p[stride] * (1024 - fx) + p[stride + 1] * fx) >> 10;
    out[k] = static_cast<uint8_t>((top * (1024 - fy) + bottom * fy) >> 10);
  }
}

void invertImage(uint8_t* image, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>(255 - image[i]);
}

namespace {

// Differences at least this large (in grey levels) mark a ridge edge.
constexpr int32_t kEdge = 11;
// Each edge strength is capped at this before averaging, which limits any change to 10 grey
// levels.
constexpr int32_t kCap = 30;

}  // namespace

// A pixel is changed only when it and both horizontal neighbours differ from the row above by at
// least kEdge, all in the same direction. The row below, or failing that the row two below, must
// show the same: a vertical peak brightens and a trough darkens.
void sharpenRidges(uint8_t* image, int32_t width, int32_t height) {
  const auto w = static_cast<std::ptrdiff_t>(width);
  for (int32_t y = 1; y + 1 < height; ++y) {
    uint8_t* row = image + y * w;
    const uint8_t* up = row - w;
    const uint8_t* down = row + w;
    // Null on the second-last row, where there is no row two below.
    const uint8_t* down2 = y + 2 < height ? row + 2 * w : nullptr;
    // Works in place, rows top to bottom, so the row above has already been sharpened when it is
    // read here.
    for (std::ptrdiff_t x = 1; x + 1 < w; ++x) {
      const int32_t f = row[x], fl = row[x - 1], fr = row[x + 1];
      const int32_t g = f - up[x], l = fl - up[x - 1], o = fr - up[x + 1];
      int32_t wgt = 0;
      if (g >= kEdge && l >= kEdge && o >= kEdge) {
        const int32_t t = f - down[x], u = fl - down[x - 1], v = fr - down[x + 1];
        int32_t B, C, c;
        if (t >= kEdge && u >= kEdge && v >= kEdge) {
          B = std::min(o, v);
          C = std::min(l, u);
          c = std::min(g, t);
        } else if (down2 != nullptr && f - down2[x] >= kEdge && fl - down2[x - 1] >= kEdge &&
                   fr - down2[x + 1] >= kEdge) {
          c = std::min(g, f - down2[x]);
          C = std::min(l, fl - down2[x - 1]);
          B = std::min(o, fr - down2[x + 1]);
        } else {
          continue;
        }
        // Capped strengths are averaged and offset by 10. For example, 40, 20 and 15 give (30 + 20
        // + 15) / 3 = 21 and wgt 11. The smallest allowed strength, 11, gives wgt 1.
        const int32_t A = (std::min(B, kCap) + std::min(C, kCap) + std::min(c, kCap)) / 3;
        wgt = A - 10;
      } else if (g <= -kEdge && l <= -kEdge && o <= -kEdge) {
        const int32_t t = f - down[x], u = fl - down[x - 1], v = fr - down[x + 1];
        int32_t B, C, c;
        if (t <= -kEdge && u <= -kEdge && v <= -kEdge) {
          B = std::max(o, v);
          C = std::max(l, u);
          c = std::max(g, t);
        } else if (down2 != nullptr && f - down2[x] <= -kEdge && fl - down2[x - 1] <= -kEdge &&
                   fr - down2[x + 1] <= -kEdge) {
          c = std::max(g, f - down2[x]);
          C = std::max(l, fl - down2[x - 1]);
          B = std::max(o, fr - down2[x + 1]);
        } else {
          continue;
        }
        // Mirror case for a trough: strengths are negative and capped at -kCap, so wgt runs from
        // -1 to -20.
        const int32_t A = (std::max(B, -kCap) + std::max(C, -kCap) + std::max(c, -kCap)) / 3;
        wgt = A + 10;
      } else {
        continue;
      }
      // Adds half of wgt, truncated toward zero, then clamps to a byte. wgt of ±1 leaves the pixel
      // unchanged, wgt 11 adds 5 and wgt 20 adds 10.
      row[x] = static_cast<uint8_t>(std::clamp(f + wgt * 5 / 10, 0, 255));
    }
  }
}

// Must run before ProcessRawFrame; the shading image and row threshold are used together by the
// shading compensation.
void CorrectionMaps::build(const DecodedCalibration& calibration) {
  geometry = BuildGeometryMap(calibration);
  shading = BuildShadingImage(calibration);
  rowThreshold = calibration.rowThreshold;
}

void ProcessRawFrame(const CorrectionMaps& maps, const uint8_t* raw, uint8_t* out) {
  // With an empty map, out is not written here, so post-processing works on whatever out already
  // held.
  if (!maps.geometry.empty()) remapFrame(maps.geometry, raw, out);
  if (!maps.postProcess) return;
  // A shading image of any size other than 300 x 400 falls back to plain inversion with no
  // compensation.
  if (maps.shading.size() == static_cast<std::size_t>(kOutputWidth * kOutputHeight)) {
    compensateShadingAndInvert(out, maps.shading.data(), maps.rowThreshold);
  } else {
    invertImage(out, static_cast<std::size_t>(kOutputWidth * kOutputHeight));
  }
  sharpenRidges(out, kOutputWidth, kOutputHeight);
}

void RawFrameFetcher::setRawSize(int32_t width, int32_t height) {
  width = std::clamp(width, 0, kMaxRawWidth);
  height = std::clamp(height, 0, kMaxRawHeight);
  // Keeps the buffers when the clamped size is unchanged and already allocated; otherwise assign
  // zero-fills them.
  if (width == width_ && height == height_ && !raw_.empty()) return;
  width_ = width;
  height_ = height;
  const auto size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  raw_.assign(size + 1024, 0);
  flip_.assign(size, 0);
}

int32_t FetchRawFrame(transport::DeviceTransport& transport, const CorrectionMaps& maps, uint8_t* raw, int32_t width,
                      int32_t height, std::vector<uint8_t>& flip, uint8_t* destination, bool fetchVariant,
                      bool process) {
  const int32_t size = width * height;
  if (transport.SetSensorSwitch(true) != 0) return ReaderStatusFailed;
  const int32_t read = transport.ReadImage(raw, size, fetchVariant);
  // The sensor is switched off even after a failed read, and a read error takes precedence over a
  // failure to switch off.
  const int32_t off = transport.SetSensorSwitch(false);
  if (read != 0) return MapTransportCode(read);
  if (off != 0) return ReaderStatusFailed;
  if (flip.size() != static_cast<std::size_t>(size)) flip.assign(static_cast<std::size_t>(size), 0);
  mosaicToGreyAndFlip(raw, width, height, flip.data());
  // Without process, the grey and flipped frame is copied, width * height bytes, not an output
  // image.
  if (destination != nullptr) {
    if (process) {
      ProcessRawFrame(maps, raw, destination);
    } else if (size > 0) {
      std::memcpy(destination, raw, static_cast<std::size_t>(size));
    }
  }
  return ReaderStatusOk;
}

int32_t RawFrameFetcher::FetchRawFrame(transport::DeviceTransport& transport, const CorrectionMaps& maps,
                                       uint8_t* destination, bool fetchVariant, bool process) {
  // Allocates on first use at the size last set. With both sides 0, raw_ holds only the 1024 spare
  // bytes and the read asks for 0 bytes.
  if (raw_.empty()) setRawSize(width_, height_);
  return reader::FetchRawFrame(transport, maps, raw_.data(), width_, height_, flip_, destination, fetchVariant,
                               process);
}

}  // namespace ridgekit::reader
