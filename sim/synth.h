// Synthetic fingerprint samples: one finger, one impression, one material,
// all drawn from a single seed. Same seed and options, same bytes everywhere.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imagefile/grey_image.h"
#include "sim/impression.h"

namespace ridgekit::sim {

// The capture size of the reader: 300 columns by 400 rows at 500 dpi.
inline constexpr int32_t kSampleRows = 400;
inline constexpr int32_t kSampleCols = 300;

enum class SampleMix { kLive, kArtificial, kBoth };

struct SynthSample {
  imagefile::GreyImage image;
  GroundTruth truth;
  uint64_t seed = 0;
  uint64_t fingerId = 0;
  Material material = Material::kLive;
  SensorStyleId sensor = SensorStyleId::kReader;
  // Which impression of its finger (0, 1, ...), or -1 for a lone impression.
  int32_t impression = -1;
};

// Seed of sample `index` of a run started with `runSeed`.
uint64_t sampleSeed(uint64_t runSeed, uint64_t index);

// Material of sample `index`: with kBoth, even indices are live and odd ones
// artificial; artificial samples cycle through the replica materials, so any
// run of consecutive samples is balanced.
Material sampleMaterial(SampleMix mix, uint64_t index);
// The same with the replica materials taken from `replicas` (not empty).
Material sampleMaterial(SampleMix mix, uint64_t index, const std::vector<Material>& replicas);

// A new finger from `seed`, placed and pressed at random, rendered in `material`
// on the simulated reader's glass at rows x cols.
SynthSample synthesizeSample(uint64_t seed, Material material, int32_t rows = kSampleRows, int32_t cols = kSampleCols);
// The same on a sensor style, at its resolution and frame size.
SynthSample synthesizeSample(uint64_t seed, Material material, SensorStyleId sensor);

// Impression `impression` (0, 1, ...) of the finger drawn from `seed`, on a
// sensor style: every impression shows the same ridges, pores and marks (and
// the same replica with its flaws), placed, pressed, moistened and lit anew as
// in another capture. Not the same image as synthesizeSample's for that seed,
// whose marks belong to its one impression.
SynthSample synthesizeImpression(uint64_t seed, int32_t impression, Material material, SensorStyleId sensor);

// Draws the placement of a typical capture: near the centre (as users of the
// sensor style put their fingers), slightly turned, with some skin distortion.
Placement drawPlacement(Random& random, SensorStyleId sensor = SensorStyleId::kReader);

// Ground truth as text: "key value" lines, then the block maps as rows of numbers
// and the pore list. Lines end with '\n'.
std::string groundTruthText(const GroundTruth& truth, const SynthSample* sample = nullptr);

// Reads text written by groundTruthText back (placement and pores to the two
// decimals written). False, with `truth` unspecified, when the text is not
// such a file or its maps do not match its block counts.
bool parseGroundTruthText(const std::string& text, GroundTruth& truth);

}  // namespace ridgekit::sim
