#include "sim/sim_frame.h"

#include <algorithm>
#include <cmath>

#include "sim/finger.h"
#include "sim/sim_random.h"
#include "sim/sim_reader.h"

namespace ridgekit::sim {
namespace {

// Glass positions are solved exactly on a grid of this step and interpolated
// between: the warp is smooth, and a solve per pixel would be slow.
constexpr int32_t kGridStep = 8;
// A placed finger has settled after this many frames (about half a second); its pressure
// has then gone this share of the way to the full press, and live skin has lost this share
// of its dryness.
constexpr int32_t kSettleFrames = 3;
constexpr double kSettlePressure = 0.6;
constexpr double kSettleDrying = 0.5;
// Level of the parts of the sensor the glass does not light.
constexpr double kUnlitLevel = 3.0;
// Colour of the light returned by skin: red pixels see a little more of it, blue less.
constexpr double kRedShare = 1.08;
constexpr double kBlueShare = 0.85;
// Standard deviation of the sum of four uniform bytes, the noise's raw material.
constexpr double kByteSumSigma = 147.8;
// Noise values drawn once (a power of two, larger than a frame, so frames rarely repeat one).
constexpr std::size_t kNoiseTableSize = std::size_t{1} << 21;

int32_t word(const SimReader& reader, uint8_t high, uint8_t low) {
  return reader.registerValue(0, high) << 8 | reader.registerValue(0, low);
}

uint64_t mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

}  // namespace

SensorSettings sensorSettingsOf(const SimReader& reader) {
  SensorSettings s;
  s.windowY = word(reader, 0x09, 0x0A);
  s.windowX = word(reader, 0x0B, 0x0C);
  s.height = std::clamp(word(reader, 0x0D, 0x0E) - 16, 0, 1000);
  s.width = std::clamp(word(reader, 0x97, 0x98), 0, 1400);
  s.exposure = reader.exposure();
  s.gain = reader.gain();
  return s;
}

SimSensor::SimSensor(OpticsModel optics) : optics_(optics) {}

void SimSensor::setFinger(uint64_t fingerSeed, const Placement& placement, uint64_t impressionSeed, Material material) {
  std::lock_guard lock(mutex_);
  fingerSeed_ = fingerSeed;
  material_ = material;
  placement_ = placement;
  impressionSeed_ = impressionSeed;
  fingerPending_ = true;
  framesOnGlass_ = 0;
  glass_.reset();
}

void SimSensor::setGlassImage(imagefile::GreyImage image) {
  std::lock_guard lock(mutex_);
  fingerPending_ = false;
  glass_ = std::move(image);
}

void SimSensor::setSensorStyle(SensorStyleId style) {
  std::lock_guard lock(mutex_);
  style_ = style;
}

void SimSensor::setNoise(double sigma) {
  std::lock_guard lock(mutex_);
  noiseSigma_ = sigma;
}

const imagefile::GreyImage& SimSensor::glass() {
  const int32_t stage = std::min(framesOnGlass_, kSettleFrames);
  if (!glass_ || (fingerPending_ && stage != glassStage_)) {
    const Finger finger(fingerSeed_);
    Random random(deriveSeed(impressionSeed_, 0x61A55ull));
    ImpressionStyle style = drawStyle(material_, style_, random);
    // The glass keeps the reader's empty level. Prints of other sensor styles keep
    // their tones against it; the reader's own were drawn for it.
    if (style_ != SensorStyleId::kReader) {
      const double shift = kEmptyGlassGrey - style.background;
      style.valley += shift;
      style.ridge += shift;
    }
    style.background = kEmptyGlassGrey;
    style.noiseSigma = 0.0;  // the sensor adds its own
    // A finger laid on the glass settles over its first frames: it flattens under its
    // own pressure, and live skin moistens from its pores, which fills dry, broken ridges.
    const double settled = static_cast<double>(stage) / kSettleFrames;
    Placement placement = placement_;
    if (style_ != SensorStyleId::kReader) placement.scale = sensorStyle(style_).scale();
    placement.pressure += settled * kSettlePressure * (1.0 - placement.pressure);
    if (isLive(material_)) style.dryness *= 1.0 - settled * kSettleDrying;
    imagefile::GreyImage image(kGlassHeight, kGlassWidth);
    renderImpression(finger, placement, style, impressionSeed_, image);
    glass_ = std::move(image);
    glassStage_ = stage;
  }
  return *glass_;
}

const SimSensor::PixelMap& SimSensor::pixelMap(const SensorSettings& s) {
  if (map_.windowX == s.windowX && map_.windowY == s.windowY && map_.width == s.width && map_.height == s.height) {
    return map_;
  }
  PixelMap m;
  m.windowX = s.windowX;
  m.windowY = s.windowY;
  m.width = s.width;
  m.height = s.height;
  const auto count = static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height);
  m.glassU.assign(count, -1);
  m.glassV.assign(count, -1);
  m.gainQ12.assign(count, 0);
  m.offsetQ4.assign(count, 0);
  // A pixel samples the light half a pixel up and left of its index, so that the
  // host's mean of a diagonal pair lands on the pair's upper-left pixel. The host
  // flips the frame, and the optics are given in the flipped calibrated frame.
  const auto calibrated = [&](double xs, double ys, double& x, double& y) {
    x = s.windowX + xs - 0.5 - optics_.windowX;
    y = optics_.rawHeight - 1 - (s.windowY + ys - 0.5 - optics_.windowY);
  };
  const int32_t gw = s.width / kGridStep + 2;
  const int32_t gh = s.height / kGridStep + 2;
  std::vector<double> gu(static_cast<std::size_t>(gw * gh)), gv(gu.size());
  std::vector<uint8_t> gok(gu.size());
  for (int32_t gy = 0; gy < gh; ++gy) {
    for (int32_t gx = 0; gx < gw; ++gx) {
      double x, y, u, v;
      calibrated(gx * kGridStep, gy * kGridStep, x, y);
      const auto at = static_cast<std::size_t>(gy * gw + gx);
      gok[at] = optics_.sensorToGlass(x, y, u, v) ? 1 : 0;
      gu[at] = u;
      gv[at] = v;
    }
  }
  for (int32_t ys = 0; ys < s.height; ++ys) {
    const int32_t gy = ys / kGridStep;
    const double fy = static_cast<double>(ys % kGridStep) / kGridStep;
    for (int32_t xs = 0; xs < s.width; ++xs) {
      const int32_t gx = xs / kGridStep;
      const double fx = static_cast<double>(xs % kGridStep) / kGridStep;
      const auto a = static_cast<std::size_t>(gy * gw + gx);
      const auto b = a + static_cast<std::size_t>(gw);
      if (!gok[a] || !gok[a + 1] || !gok[b] || !gok[b + 1]) continue;
      const double u = (gu[a] * (1 - fx) + gu[a + 1] * fx) * (1 - fy) + (gu[b] * (1 - fx) + gu[b + 1] * fx) * fy;
      const double v = (gv[a] * (1 - fx) + gv[a + 1] * fx) * (1 - fy) + (gv[b] * (1 - fx) + gv[b + 1] * fx) * fy;
      if (u < 0.0 || v < 0.0 || u > kGlassWidth - 1 || v > kGlassHeight - 1) continue;
      const auto at = static_cast<std::size_t>(ys) * static_cast<std::size_t>(s.width) + static_cast<std::size_t>(xs);
      m.glassU[at] = static_cast<int32_t>(std::lround(u * 256.0));
      m.glassV[at] = static_cast<int32_t>(std::lround(v * 256.0));
      // The host lifts a level p to p (1 + a) + q (p - 20) with a = (1 - t) / t from the
      // shading and q from the row falloff; the light that arrives is its inverse.
      const double t = optics_.transmission(u, v);
      const double q = optics_.rowFalloff(v);
      const double divisor = 1.0 / t + q;
      m.gainQ12[at] = static_cast<uint16_t>(std::lround(4096.0 / divisor));
      m.offsetQ4[at] = static_cast<uint16_t>(std::lround(16.0 * 20.0 * q / divisor));
    }
  }
  map_ = std::move(m);
  return map_;
}

const std::vector<int16_t>& noiseTable() {
  // Standard normal noise in 1/256 units (the sum of four uniform bytes, centred and
  // scaled), drawn once; each frame reads it from its own offset.
  static const std::vector<int16_t> table = [] {
    std::vector<int16_t> t(kNoiseTableSize);
    uint64_t state = 0x5EED5EEDull;
    for (auto& v : t) {
      const uint64_t h = mix(state++);
      const auto sum = static_cast<int32_t>((h & 0xFF) + ((h >> 8) & 0xFF) + ((h >> 16) & 0xFF) + ((h >> 24) & 0xFF));
      v = static_cast<int16_t>(std::lround((sum - 510) * 256.0 / kByteSumSigma));
    }
    return t;
  }();
  return table;
}

std::vector<uint8_t> SimSensor::renderFrame(const SensorSettings& s, bool fingerOnGlass, uint64_t frameNumber) {
  std::lock_guard lock(mutex_);
  const auto count = static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height);
  std::vector<uint8_t> frame(count, 0);
  if (count == 0) return frame;
  const PixelMap& m = pixelMap(s);
  framesOnGlass_ = fingerOnGlass ? framesOnGlass_ + 1 : 0;
  const imagefile::GreyImage* image = fingerOnGlass ? &glass() : nullptr;
  // Exposure times gain against the nominal exposure at unity gain gives the brightness (16 fraction bits).
  const double brightness =
      static_cast<double>(s.exposure) * s.gain / (static_cast<double>(optics_.nominalExposure) * kUnityGain);
  const auto brightnessQ16 = static_cast<int64_t>(std::llround(brightness * 65536.0));
  // Colour shares of the pixels of an even and an odd row (green, then red or blue), 8 fraction bits.
  const int64_t shareQ8[2][2] = {{256, std::llround(kRedShare * 256)}, {256, std::llround(kBlueShare * 256)}};
  const auto sigmaQ8 = static_cast<int64_t>(std::llround(noiseSigma_ * 256.0));
  const std::vector<int16_t>& noise = noiseTable();
  std::size_t noiseAt = static_cast<std::size_t>(mix(frameNumber ^ (static_cast<uint64_t>(optics_.stamp) << 40)));
  const int32_t gw = image != nullptr ? image->cols : 0;
  const int32_t gh = image != nullptr ? image->rows : 0;
  const uint8_t* glassPixels = image != nullptr ? image->pixels.data() : nullptr;
  constexpr int64_t kEmptySensedQ16 = (255 - kEmptyGlassGrey) * 65536;
  constexpr auto kUnlitQ16 = static_cast<int64_t>(kUnlitLevel * 65536);
  for (int32_t ys = 0; ys < s.height; ++ys) {
    const std::size_t rowStart = static_cast<std::size_t>(ys) * static_cast<std::size_t>(s.width);
    const int32_t* us = m.glassU.data() + rowStart;
    const int32_t* vs = m.glassV.data() + rowStart;
    const uint16_t* gains = m.gainQ12.data() + rowStart;
    const uint16_t* offsets = m.offsetQ4.data() + rowStart;
    uint8_t* out = frame.data() + rowStart;
    const int64_t* share = shareQ8[ys & 1];
    for (int32_t xs = 0; xs < s.width; ++xs) {
      int64_t levelQ16 = kUnlitQ16;
      const int32_t u = us[xs];
      if (u >= 0) {
        int64_t sensedQ16 = kEmptySensedQ16;  // the sensor sees the inverse of the glass's grey
        if (glassPixels != nullptr) {
          const int32_t v = vs[xs];
          const int32_t x0 = std::min(u >> 8, gw - 2), y0 = std::min(v >> 8, gh - 2);
          const int32_t fx = u - (x0 << 8), fy = v - (y0 << 8);
          const uint8_t* p = glassPixels + static_cast<std::ptrdiff_t>(y0) * gw + x0;
          const int32_t top = p[0] * (256 - fx) + p[1] * fx;
          const int32_t bottom = p[gw] * (256 - fx) + p[gw + 1] * fx;
          sensedQ16 = 255 * 65536 - (top * (256 - fy) + bottom * fy);
        }
        levelQ16 = ((sensedQ16 * gains[xs]) >> 12) + static_cast<int64_t>(offsets[xs]) * 4096;
      }
      levelQ16 = (levelQ16 * brightnessQ16) >> 16;
      levelQ16 = (levelQ16 * share[(xs + ys) & 1]) >> 8;
      levelQ16 += noise[noiseAt++ & (kNoiseTableSize - 1)] * sigmaQ8;
      out[xs] = static_cast<uint8_t>(std::clamp<int64_t>((levelQ16 + 32768) >> 16, 0, 255));
    }
  }
  return frame;
}

std::shared_ptr<SimSensor> SimSensor::install(SimReader& reader, OpticsModel optics) {
  auto sensor = std::make_shared<SimSensor>(optics);
  const std::vector<uint8_t> record = makeCalibrationRecord(sensor->optics());
  reader.writeMemory(kSimCalibrationAddress, record.data(), static_cast<uint32_t>(record.size()));
  auto frames = std::make_shared<uint64_t>(0);
  reader.setFrameSource([sensor, frames](const SimReader& r, bool) {
    return sensor->renderFrame(sensorSettingsOf(r), r.fingerPresent(), ++*frames);
  });
  reader.setFrameTimeSource([sensor](const SimReader& r) { return sensor->optics().frameTimeMs(r.exposure()); });
  return sensor;
}

}  // namespace ridgekit::sim
