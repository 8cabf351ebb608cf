/*
 * Turns a seed into a synthetic fingerprint image with its ground truth, and writes that truth as
 * text and reads it back. Every random choice comes from seeds derived from the one seed, drawn in
 * a fixed order on Random streams, so the order of draws is part of the output: moving a draw
 * changes every image for a given seed. parseGroundTruthText accepts the keys, block maps and
 * lists in the layout groundTruthText emits.
 */
#include "sim/synth.h"

#include <cstdio>
#include <optional>
#include <sstream>

#include "sim/calibration.h"

namespace ridgekit::sim {

// Sample 0 is derived with 1, so derivation inputs run 1, 2, 3, ... and none uses 0.
uint64_t sampleSeed(uint64_t runSeed, uint64_t index) { return deriveSeed(runSeed, index + 1); }

Material sampleMaterial(SampleMix mix, uint64_t index, const std::vector<Material>& replicas) {
  // replicas must not be empty: n is the divisor in both artificial cases.
  const uint64_t n = replicas.size();
  switch (mix) {
    case SampleMix::kLive:
      return Material::kLive;
    case SampleMix::kArtificial:
      return replicas[static_cast<std::size_t>(index % n)];
    case SampleMix::kBoth:
      // Live and artificial alternate, and the artificial ones step through the replicas at half
      // the index: with three replicas, index 1 takes replicas[0], 3 takes replicas[1], 5 takes
      // replicas[2] and 7 takes replicas[0] again.
      return index % 2 == 0 ? Material::kLive : replicas[static_cast<std::size_t>((index / 2) % n)];
  }
  return Material::kLive;
}

Material sampleMaterial(SampleMix mix, uint64_t index) {
  static const std::vector<Material> kAll(std::begin(kArtificialMaterials), std::end(kArtificialMaterials));
  return sampleMaterial(mix, index, kAll);
}

Placement drawPlacement(Random& random, SensorStyleId sensor) {
  // Offsets, distortion and finger scale come from the style's ranges, while rotation and pressure
  // use the same fixed ranges for every style; the six draws happen in this order on one stream.
  const PlacementRanges ranges = placementRanges(sensor);
  Placement p;
  p.offsetX = ranges.offsetX.draw(random);
  p.offsetY = ranges.offsetY.draw(random);
  p.rotationDegrees = random.uniform(-12.0, 12.0);
  p.pressure = random.uniform(0.2, 0.9);
  p.distortion = ranges.distortion.draw(random);
  p.scale = sensorStyle(sensor).scale() * ranges.fingerScale.draw(random);
  return p;
}

namespace {

SynthSample synthesize(uint64_t seed, Material material, SensorStyleId sensor, int32_t rows, int32_t cols) {
  SynthSample sample;
  sample.seed = seed;
  sample.material = material;
  sample.sensor = sensor;
  // The finger depends only on the seed, not on the material or sensor, so one seed renders the
  // same finger in every material.
  sample.fingerId = deriveSeed(seed, 0x66);
  // One stream feeds the placement and then the style, so drawStyle sees the stream after the
  // placement's draws.
  Random random(deriveSeed(seed, 0x73747965ULL));
  const Finger finger(sample.fingerId);
  const Placement placement = drawPlacement(random, sensor);
  const ImpressionStyle style = drawStyle(material, sensor, random);
  sample.image = imagefile::GreyImage(rows, cols);
  // Rendering has its own derived seed, apart from the stream above, and the truth is filled in
  // alongside the pixels.
  renderImpression(finger, placement, style, deriveSeed(seed, 0x696D), sample.image, &sample.truth);
  return sample;
}

}  // namespace

SynthSample synthesizeImpression(uint64_t seed, int32_t impression, Material material, SensorStyleId sensor) {
  const SensorStyle& s = sensorStyle(sensor);
  SynthSample sample;
  sample.seed = seed;
  sample.material = material;
  sample.sensor = sensor;
  sample.impression = impression;
  sample.fingerId = deriveSeed(seed, 0x66);
  // The finger's stream, as a lone impression starts it: its size on the
  // sensor, then its skin (or replica).
  Random fingerStream(deriveSeed(seed, 0x73747965ULL));
  // Replays the placement draws a lone impression makes, both to take its finger scale and to
  // leave the stream where the finger-level style draws begin.
  const Placement first = drawPlacement(fingerStream, sensor);
  // A separate stream for each impression index, derived from a capture seed, gives each
  // impression its own placement and capture conditions.
  Random capture(deriveSeed(deriveSeed(seed, 0x63617074ULL), static_cast<uint64_t>(impression)));
  Placement placement = drawPlacement(capture, sensor);
  // Every impression keeps the first placement's scale, so the finger's size on the sensor stays
  // the same between captures.
  placement.scale = first.scale;
  ImpressionStyle style = drawImpressionStyle(material, sensor, fingerStream, capture);
  // The mark seed depends only on the seed, so all impressions of the finger show the same marks.
  style.markSeed = deriveSeed(seed, 0x6D61726BULL);
  const Finger finger(sample.fingerId);
  sample.image = imagefile::GreyImage(s.rows, s.cols);
  renderImpression(finger, placement, style,
                   deriveSeed(deriveSeed(seed, 0x696D), static_cast<uint64_t>(impression) + 1), sample.image,
                   &sample.truth);
  return sample;
}

SynthSample synthesizeSample(uint64_t seed, Material material, int32_t rows, int32_t cols) {
  return synthesize(seed, material, SensorStyleId::kReader, rows, cols);
}

SynthSample synthesizeSample(uint64_t seed, Material material, SensorStyleId sensor) {
  const SensorStyle& s = sensorStyle(sensor);
  return synthesize(seed, material, sensor, s.rows, s.cols);
}

std::string groundTruthText(const GroundTruth& truth, const SynthSample* sample) {
  std::string out;
  char line[160];
  // snprintf returns the length it wanted. A cut line is appended only up to the buffer's last
  // written byte, and a negative result (an encoding error) appends nothing.
  const auto add = [&out, &line](int n) {
    if (n > 0)
      out.append(line, static_cast<std::size_t>(n) < sizeof line ? static_cast<std::size_t>(n) : sizeof line - 1);
  };
  out += "# ridgekit synthetic fingerprint ground truth\n";
  add(std::snprintf(line, sizeof line, "label %d\n", isLive(truth.material) ? 1 : 0));
  add(std::snprintf(line, sizeof line, "class %s\n", isLive(truth.material) ? "live" : "artificial"));
  add(std::snprintf(line, sizeof line, "material %s\n", materialName(truth.material)));
  add(std::snprintf(line, sizeof line, "sensor %s\n", sensorStyle(truth.sensor).name));
  if (sample != nullptr)
    add(std::snprintf(line, sizeof line, "seed %llu\n", static_cast<unsigned long long>(sample->seed)));
  if (sample != nullptr && sample->impression >= 0)
    add(std::snprintf(line, sizeof line, "impression %d\n", static_cast<int>(sample->impression) + 1));
  add(std::snprintf(line, sizeof line, "finger %llu\n", static_cast<unsigned long long>(truth.fingerSeed)));
  add(std::snprintf(line, sizeof line, "pattern %s\n", patternName(truth.pattern)));
  add(std::snprintf(line, sizeof line, "rows %d\ncols %d\n", truth.rows, truth.cols));
  add(std::snprintf(line, sizeof line, "placement %.2f %.2f %.2f %.3f\n", truth.placement.offsetX,
                    truth.placement.offsetY, truth.placement.rotationDegrees, truth.placement.pressure));
  add(std::snprintf(line, sizeof line, "mean_period %.2f\n", truth.meanPeriod));
  add(std::snprintf(line, sizeof line, "blocks %d %d\n", truth.blockRows, truth.blockCols));
  // Writes one map as blockRows lines of blockCols numbers in row-major order; the first number on
  // each line has no leading space.
  const auto map = [&](const char* name, const auto& values) {
    out += name;
    out += '\n';
    for (int32_t i = 0; i < truth.blockRows; ++i) {
      for (int32_t j = 0; j < truth.blockCols; ++j) {
        add(std::snprintf(
            line, sizeof line, j == 0 ? "%d" : " %d",
            static_cast<int>(values[static_cast<std::size_t>(i) * static_cast<std::size_t>(truth.blockCols) +
                                    static_cast<std::size_t>(j)])));
      }
      out += '\n';
    }
  };
  map("foreground", truth.foreground);
  map("orientation", truth.orientation);
  map("period_tenths", truth.periodTenths);
  add(std::snprintf(line, sizeof line, "pores %zu\n", truth.pores.size()));
  for (const ImagePore& p : truth.pores) {
    add(std::snprintf(line, sizeof line, "%.2f %.2f %.2f %.2f\n", p.x, p.y, p.radius, p.strength));
  }
  add(std::snprintf(line, sizeof line, "artefacts %zu\n", truth.artefacts.size()));
  for (const Artefact& a : truth.artefacts) {
    add(std::snprintf(line, sizeof line, "%s %.2f %.2f %.2f %.2f %.2f\n", artefactName(a.kind), a.x0, a.y0, a.x1, a.y1,
                      a.width));
  }
  return out;
}

namespace {

template <typename T>
bool readMap(std::istringstream& in, const char* name, int32_t blocks, int maxValue, std::vector<T>& values) {
  std::string word;
  // Each map begins with its name as a word. Its values are read as int and range-checked before
  // narrowing to T, so an out-of-range number fails instead of wrapping.
  if (!(in >> word) || word != name) return false;
  values.assign(static_cast<std::size_t>(blocks), 0);
  for (T& v : values) {
    int n = 0;
    if (!(in >> n) || n < 0 || n > maxValue) return false;
    v = static_cast<T>(n);
  }
  return true;
}

}  // namespace

bool parseGroundTruthText(const std::string& text, GroundTruth& truth) {
  // Reset first, so fields a file leaves out keep their defaults.
  truth = GroundTruth();
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line.rfind("# ridgekit synthetic fingerprint ground truth", 0) != 0) return false;
  std::string key;
  std::string material;
  std::string pattern;
  // A file without a sensor line is taken as the reader's style.
  std::string sensor = sensorStyle(SensorStyleId::kReader).name;
  bool haveBlocks = false;
  // Header keys may come in any order until the blocks line, which ends them; the block maps
  // follow it.
  while (!haveBlocks && in >> key) {
    if (key == "label" || key == "seed" || key == "class" || key == "impression") {
      std::string ignored;
      in >> ignored;  // derived from the material, or not part of the truth
    } else if (key == "material") {
      in >> material;
    } else if (key == "sensor") {
      in >> sensor;
    } else if (key == "finger") {
      in >> truth.fingerSeed;
    } else if (key == "pattern") {
      in >> pattern;
    } else if (key == "rows") {
      in >> truth.rows;
    } else if (key == "cols") {
      in >> truth.cols;
    } else if (key == "placement") {
      in >> truth.placement.offsetX >> truth.placement.offsetY >> truth.placement.rotationDegrees >>
          truth.placement.pressure;
    } else if (key == "mean_period") {
      in >> truth.meanPeriod;
    } else if (key == "blocks") {
      in >> truth.blockRows >> truth.blockCols;
      haveBlocks = true;
    } else {
      return false;
    }
    if (!in) return false;
  }
  // Rejects a file that never reached its blocks line or that has a negative size.
  if (!haveBlocks || truth.rows < 0 || truth.cols < 0) return false;
  const bool knownMaterial = materialNamed(material, &truth.material);
  const std::optional<SensorStyleId> knownSensor = sensorStyleNamed(sensor);
  if (!knownSensor) return false;
  truth.sensor = *knownSensor;
  bool knownPattern = false;
  for (const PatternClass c : {PatternClass::kArch, PatternClass::kLeftLoop, PatternClass::kRightLoop,
                               PatternClass::kWhorl, PatternClass::kTentedArch}) {
    if (pattern == patternName(c)) {
      truth.pattern = c;
      knownPattern = true;
    }
  }
  if (!knownMaterial || !knownPattern) return false;
  // Block counts must be the sizes rounded up to whole blocks, so a partial block at the edge
  // counts as one.
  if (truth.blockRows != (truth.rows + GroundTruth::kBlockSize - 1) / GroundTruth::kBlockSize ||
      truth.blockCols != (truth.cols + GroundTruth::kBlockSize - 1) / GroundTruth::kBlockSize) {
    return false;
  }
  const int32_t blocks = truth.blockRows * truth.blockCols;
  // Maps are read in the writer's order, with foreground limited to 0..1, orientation to 0..180
  // and period tenths to 0..65535.
  if (!readMap(in, "foreground", blocks, 1, truth.foreground) ||
      !readMap(in, "orientation", blocks, 180, truth.orientation) ||
      !readMap(in, "period_tenths", blocks, 65535, truth.periodTenths)) {
    return false;
  }
  std::size_t pores = 0;
  // The pore count is capped at 225 per block before the resize, so a bad count cannot size the
  // list beyond that bound.
  if (!(in >> key) || key != "pores" || !(in >> pores) || pores > static_cast<std::size_t>(blocks) * 225) return false;
  truth.pores.resize(pores);
  for (ImagePore& p : truth.pores) {
    if (!(in >> p.x >> p.y >> p.radius >> p.strength)) return false;
  }
  // Files of earlier versions end with the pores.
  if (!(in >> key)) return true;
  std::size_t artefacts = 0;
  // Anything after the pores other than an artefacts line rejects the file.
  if (key != "artefacts" || !(in >> artefacts) || artefacts > static_cast<std::size_t>(blocks) * 225) return false;
  truth.artefacts.resize(artefacts);
  for (Artefact& a : truth.artefacts) {
    std::string kind;
    if (!(in >> kind >> a.x0 >> a.y0 >> a.x1 >> a.y1 >> a.width)) return false;
    bool known = false;
    // The kind must be the name of one of kArtefactKinds; an unknown name rejects the file.
    for (const ArtefactKind k : kArtefactKinds) {
      if (kind == artefactName(k)) {
        a.kind = k;
        known = true;
      }
    }
    if (!known) return false;
  }
  // True only when nothing follows the last artefact.
  return !(in >> key);
}

}  // namespace ridgekit::sim
