// Many image files scored, or their features computed, on several threads.
//
// Results come back in input order whatever the thread count, and are the
// same as one image at a time would give: each image is read, resampled and
// scored exactly as `scoreImageAtResolution` does. One image that cannot be
// read or scored fails on its own; the rest go on. Worker threads keep their
// errors to themselves (base::ThreadErrorScope), so the host's pending error
// is never touched; the scoring context must stay as it is while a batch runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/feature_table.h"

namespace ridgekit::scoring {

// One image's score 0..1000, or -1 with the one-line reason in `error`.
struct ImageScore {
  int32_t score = -1;
  std::string error;  // empty on success; names in it are escaped and shortened for display
};

// One image's 254 features, or the one-line reason it has none in `error`.
struct ImageFeatures {
  model::FeatureVector values{};
  std::string error;
};

// Receives each result, in input order, on the calling thread.
using ScoreSink = std::function<void(std::size_t index, const ImageScore& result)>;
using FeatureSink = std::function<void(std::size_t index, const ImageFeatures& result)>;

// Scores BMP or PNG files read at `dpi` with the scoring context's selected
// model on `threads` threads (1 or less: the calling thread alone). Returns
// how many images failed.
std::size_t scoreImageFiles(const std::vector<std::string>& paths, int32_t dpi, int32_t selector, int32_t threads,
                            const ScoreSink& sink);

// The features of BMP or PNG files read at `dpi` (resampled for the features,
// enhanced), as the `features` command prints them. Needs no scoring context.
// Returns how many images failed.
std::size_t imageFileFeatures(const std::vector<std::string>& paths, int32_t dpi, int32_t threads,
                              const FeatureSink& sink);

}  // namespace ridgekit::scoring
