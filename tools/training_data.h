// The images of a manifest as training and evaluation samples: every image
// resampled for the features (from the manifest's dpi, else the command's), plus
// mirrored and augmented copies of it when asked, each with its group, so training and
// cross-validation can keep a finger's images (and their copies) together.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/feature_table.h"
#include "model/size_limits.h"
#include "scoring/augment.h"
#include "tools/feature_batch.h"
#include "tools/manifest.h"

namespace ridgekit::tools {

struct SampleOptions {
  int32_t defaultDpi = 500;  // for images whose manifest row gives none
  int32_t copies = 0;        // augmented copies of each image of the classes below
  bool copyLive = true;      // which classes get copies
  bool copyArtificial = true;
  uint64_t seed = 1;    // seed of the copies
  bool mirror = false;  // also a left-to-right mirror copy of every image (both classes)
  scoring::AugmentOptions augment;
  int32_t threads = 1;
};

struct SampleTable {
  model::FeatureTable table;      // labelled: each image, then its copies, in manifest order
  std::vector<int32_t> source;    // per row: the manifest entry it comes from
  std::vector<uint8_t> original;  // per row: 1 for the image itself, 0 for a copy
  std::vector<int32_t> rows;      // per row: the size its features were computed at
  std::vector<int32_t> cols;
};

// The resolution of entry `e` under `options`.
int32_t entryDpi(const ManifestEntry& e, const SampleOptions& options);

// Computes the samples of `entries` (progress on a terminal). False with a
// one-line reason in `error`.
bool computeSamples(const std::vector<ManifestEntry>& entries, const SampleOptions& options, SampleTable& out,
                    std::string& error);

// The rows of `samples` whose entry is flagged in `useEntry` (copies only
// when `withCopies`), as a labelled table; `picked` receives their row numbers.
model::FeatureTable pickRows(const SampleTable& samples, const std::vector<uint8_t>& useEntry, bool withCopies,
                             std::vector<std::size_t>& picked);

// The size limits spanned by the originals among `picked` rows.
model::SizeLimits limitsOf(const SampleTable& samples, const std::vector<std::size_t>& picked);

// Features of the entries flagged in `useEntry` as a model with `limits`
// scores them: resampled and fitted. Rows already computed at a size within
// the limits are reused from `samples`; the others are computed again.
// `table` receives one row per flagged entry, in manifest order.
bool fittedFeatures(const std::vector<ManifestEntry>& entries, const SampleTable& samples,
                    const std::vector<uint8_t>& useEntry, const model::SizeLimits& limits, const SampleOptions& options,
                    model::FeatureTable& table, std::string& error);

}  // namespace ridgekit::tools
